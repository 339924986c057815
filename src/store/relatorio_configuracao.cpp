/*
 * Produces the configuration report. fDadosRelatorioGravados gathers the stored module and ERP
 * values into DadosRelatorio, fTextoRelatorioConfiguracao lays them out as tab-indented lines, and
 * fNomeArquivoRelatorio names the saved file. The unit list prefers the ERP's units with the
 * module's switches and falls back to the module's own list. The transmission tree is filled by
 * pCarregaTree, with the ERP database as a filter when it could be opened.
 */
#include "store/relatorio_configuracao.h"

#include <algorithm>

#include "common/arquivos.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {
const QString kFimLinha = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");
}  // namespace

QString fEntradaListaUnidade(const QString& descricao, int codigo) {
    // With truncation on, a longer description is cut to 150 characters, so the code always starts
    // at character 151. Example: "Loja Centro" with code 7 gives "Loja Centro", 139 blanks, then
    // "07".
    return Trim(descricao).leftJustified(150, ' ', true) + FormatNumero(codigo, "00");
}

QString fTextoRelatorioConfiguracao(const DadosRelatorio& d) {
    QString t;
    auto linha = [&t](const QString& texto) { t += texto + kFimLinha; };
    linha("### CONFIGURAÇÃO DO ON-LINE ###");
    linha(QString());
    linha(kTab + "## Configurações do Tempo da Transmissão de dados ##");
    linha(kTab + kTab + "Enviar e Receber dados a cada: " + d.intervalo + " " + d.tempo);
    linha(kTab + kTab + "Enviar dados atualizados de até: " + d.periodo + " dias atrás.");
    linha(kTab + kTab + "Tempo de espera: " + d.espera + " segundos.");
    linha(QString());
    linha(kTab + "## Configurações da Conexão ##");
    linha(kTab + kTab + "Local do Servidor de Internet: " + d.pasta);
    linha(kTab + kTab + "Local da Base de Dados do Tarvo: " + d.baseTarvo);
    linha(QString());
    linha(kTab + "## Unidades On-Line ##");
    for (const DadosRelatorio::Unidade& u : d.unidades)
        linha(kTab + kTab + "[" + (u.marcada ? "x" : " ") + "]" + Left(u.entrada, 50));
    linha(QString());
    linha(kTab + "## FTP ##");
    linha(kTab + kTab + "FTP Passivo = " + (d.passivo ? "Sim" : "Não"));
    linha(kTab + kTab + "Iniciar Aberto = " + (d.iniciarAberto ? "Sim" : "Não"));
    linha(QString());
    linha(kTab + "## Transmissões ##");
    for (const NoTransmissao& no : d.arvore.nos()) {
        // Indentation by level: 'P' gets one tab, 'F' two, 'N' three, and any other letter four.
        const int recuo = no.nivel == 'P' ? 1 : no.nivel == 'F' ? 2 : no.nivel == 'N' ? 3 : 4;
        linha(kTab + kTab + "[" + (no.marcado ? "x" : " ") + "]" + QString(recuo, '\t') + no.rotulo);
    }
    return t;
}

QString fNomeArquivoRelatorio(const QString& vPasta, int vUnidade) {
    // Any slash or backslash marks a folder path, so the folder text is left out and "Local" takes
    // its place.
    if (vPasta.contains('\\') || vPasta.contains('/'))
        return QString("Configuração On-line (Local - %1).txt").arg(vUnidade);
    return QString("Configuração On-line (%1 - %2).txt").arg(vPasta).arg(vUnidade);
}

DadosRelatorio fDadosRelatorioGravados() {
    ConfigBASEONLINE& c = configOnline();
    DadosRelatorio d;
    // Zero means an unset field: intervalo 0 becomes "1", periodo 0 becomes "10", espera 0 becomes
    // "30".
    d.intervalo = QString::number(c.vIntervalo == 0 ? 1 : c.vIntervalo);
    d.tempo = c.vTipoHora ? "Hora(s)" : "Minuto(s)";
    d.periodo = QString::number(c.vPeriodo == 0 ? 10 : c.vPeriodo);
    d.espera = QString::number(c.vTempoEspera == 0 ? 30 : c.vTempoEspera);
    d.pasta = c.vPasta;
    d.baseTarvo = c.vLocalBaseTarvo;
    d.passivo = c.vPassivoFTP;
    d.iniciarAberto = c.vIniciarAberto;

    // Gives the switch of a unit from the module's list. A unit absent from that list counts as
    // unmarked.
    auto ligada = [&c](int codigo) {
        for (const ConfigBASETarvo_Unidades& u : c.OnLineUNMR)
            if (u.UNMRCodigo == codigo) return u.UNMROnLine;
        return false;
    };
    std::unique_ptr<Camada_BaseDados> erp;
    bool listaErp = false;
    // The ERP is touched only when its file exists. A missing file goes straight to the module's
    // list without creating configTarvo.
    if (fExisteArquivo(c.vLocalBaseTarvo)) {
        try {
            ConfigBASETarvo& t = configTarvo();
            for (const ConfigBASETarvo_Unidades& u : t.TarvoUNEX)
                d.unidades.push_back(
                    {fEntradaListaUnidade(u.UNEXDescricao, u.UNEXCodigo), ligada(u.UNEXCodigo)});
            // When TarvoUNEXDefinido is false, the fallback below discards any entries pushed
            // above.
            listaErp = t.TarvoUNEXDefinido;
            erp = fAbrirBaseTarvo();
        } catch (const DbError&) {
            erp.reset();
        }
    }
    if (!listaErp) {
        d.unidades.clear();
        for (const ConfigBASETarvo_Unidades& u : c.OnLineUNMR)
            d.unidades.push_back({fEntradaListaUnidade(u.UNMRDescricao, u.UNMRCodigo), u.UNMROnLine});
    }
    // The screen's list is sorted.
    std::sort(d.unidades.begin(), d.unidades.end(),
              [](const DadosRelatorio::Unidade& a, const DadosRelatorio::Unidade& b) {
                  return a.entrada < b.entrada;
              });
    // erp may be null here, and the tree is then built without the ERP filter.
    pCarregaTree(d.arvore, erp.get());
    return d;
}

}  // namespace tarvo
