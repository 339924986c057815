#include "exchange/batch/comandos_remotos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/assinatura.h"
#include "common/cp1252.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/consulta_contida.h"
#include "exchange/batch/estado_lote.h"
#include "store/assinaturas_executadas.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "transport/intake.h"
#include "transport/modulo_ftp.h"
#include "transport/nome_valido.h"
#include "transport/pacote_banco.h"

namespace tarvo {

namespace {

const QString kSemResposta = QStringLiteral("SEMRESPOSTA.TXT");

void historico(int antes, int depois, int tabs, bool hora, const QString& texto) {
    pGravarHistorico(antes, depois, tabs, hora, texto);
}
void ok(int depois = 0) {
    historico(0, depois, 0, false, QStringLiteral(" Ok"));
}
void falhou(int depois = 0) {
    historico(0, depois, 0, false, QStringLiteral(" Falhou"));
}

QString local(const QString& nome) {
    return pastas().vPastaRecebidos + nome;
}

// The failure step of every handler: the problem line when an error is known, then the abort line.
// The command stays on the server.
bool fFalha(const QString& tag, const std::optional<DbError>& erro = std::nullopt) {
    if (erro && erro->numero != 0)
        historico(1, 0, 0, true,
                  QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3) (%4). ###")
                      .arg(erro->numero)
                      .arg(erro->descricao, erro->origem, tag));
    historico(1, 0, 0, true, QStringLiteral("Operação abortada."));
    return false;
}

const ArquivoFTP* fEntradaListagem(const QString& nome) {
    for (const ArquivoFTP& a : moduloFTP().vArquivosFTP)
        if (a.Nome == nome) return &a;
    return nullptr;
}

// What identifies a command file as it is listed now (with its signature): a refusal stands until
// one of them changes (a new upload, a new signature) or the program starts again.
QString fChaveRecusa(const QString& nome) {
    QString chave = nome;
    for (const QString& n : {nome, assinatura::caminhoAssinatura(nome)})
        if (const ArquivoFTP* a = fEntradaListagem(n))
            chave += QStringLiteral("|%1 %2 %3").arg(a->Tamanho).arg(a->Data, a->Hora);
    return chave;
}

bool fRecusadoNestaExecucao(const QString& nome) {
    return estadoLote().comandosRecusados.contains(fChaveRecusa(nome));
}

// A command that must not run: one problem line naming the file and the reason, then the
// handler's failure step. Returns False (the command stays).
bool fRecusar(const QString& nome, const QString& motivo, const QString& tag) {
    estadoLote().comandosRecusados.insert(fChaveRecusa(nome));
    pExcluirArquivo(local(nome));
    historico(
        1, 0, 0, true,
        QStringLiteral("### PENDÊNCIA DO SISTEMA. Comando remoto recusado (%1): %2. ###").arg(nome, motivo));
    return fFalha(tag);
}

bool fBaixar(const QString& nome) {
    pExcluirArquivo(local(nome));
    return moduloFTP().fReceberArquivoFTP(nome, local(nome)) && fExisteArquivo(local(nome));
}

// Uploads an answer on the step's line: " Ok", or " Falhou" and the failure step.
bool fEnviarResposta(const QString& nome, const QString& tag) {
    if (!moduloFTP().fEnviarArquivoFTP(nome, local(nome))) {
        falhou();
        return fFalha(tag);
    }
    ok();
    return true;
}

// The command's text lines (UTF-8, or CP1252 when the bytes are not UTF-8); nullopt when the file
// is larger than a command may be.
std::optional<QStringList> fLerLinhas(const QString& nome) {
    QFile f(local(nome));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kTamanhoMaximoComando) return std::nullopt;
    QString texto = decodificarTextoRecebido(f.readAll());
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList linhas = texto.split('\n');
    if (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();
    return linhas;
}

// Downloads the command on the step's line and reads it; nullopt once the failure step or the
// refusal of a file too large was written.
std::optional<QStringList> fReceberComando(const QString& nome, const QString& tag) {
    if (!fBaixar(nome)) {
        falhou();
        fFalha(tag);
        return std::nullopt;
    }
    ok();
    auto linhas = fLerLinhas(nome);
    if (!linhas) fRecusar(nome, QStringLiteral("arquivo grande demais"), tag);
    return linhas;
}

// The signature check of a downloaded command: the identity of its signature when it verifies
// and did not run here before; otherwise the refusal is written and nullopt returned.
std::optional<QString> fAssinaturaAceita(const QString& nome, const QString& tag) {
    const QString sig = assinatura::caminhoAssinatura(nome);
    const QString chave = ajustes().chavePublicaComandos;
    assinatura::Resultado r = assinatura::Resultado::SemAssinatura;
    QByteArray texto;
    if (chave.trimmed().isEmpty()) {
        r = assinatura::Resultado::SemChave;
    } else if (fEntradaListagem(sig)) {
        pExcluirArquivo(local(sig));
        if (moduloFTP().fReceberArquivoFTP(sig, local(sig))) {
            QFile f(local(sig));
            if (f.open(QIODevice::ReadOnly) && f.size() <= kTamanhoMaximoComando) texto = f.readAll();
        }
        pExcluirArquivo(local(sig));
        QFile comando(local(nome));
        const QByteArray conteudo = comando.open(QIODevice::ReadOnly) ? comando.readAll() : QByteArray();
        r = assinatura::verificar(nome, conteudo, texto, chave);
    }
    if (r != assinatura::Resultado::Valida) {
        fRecusar(nome, assinatura::motivo(r), tag);
        return std::nullopt;
    }
    const QString identidade = assinatura::identidade(texto);
    if (identidade.isEmpty() || fAssinaturaExecutada(identidade)) {
        fRecusar(nome, QStringLiteral("já executado"), tag);
        return std::nullopt;
    }
    return identidade;
}

// "03-EXECUTAR015.TXT" -> "015": the three characters before ".TXT".
QString fNumeroComando(const QString& nome) {
    return Mid(nome, nome.size() - 6, 3);
}

bool fTresDigitosAntesDoTxt(const QString& nome) {
    static const QRegularExpression re(QStringLiteral("\\d{3}\\.TXT$"));
    return re.match(nome).hasMatch();
}

bool fDoisDigitosIniciais(const QString& nome) {
    return nome.size() >= 2 && nome[0].isDigit() && nome[1].isDigit();
}

// "NN-CARREGAMENTOINICIAL.TXT" without a signature beside it: the confirmation a unit leaves after
// importing its initial load, not a request. It stays where it is: while the load cannot be
// deleted it keeps the unit from importing the load again, and the unit removes both itself.
bool fConfirmacaoCarregamentoInicial(const QString& nome) {
    static const QRegularExpression re(QStringLiteral("^\\d\\d-CARREGAMENTOINICIAL\\.TXT$"));
    return re.match(nome).hasMatch() && !fEntradaListagem(assinatura::caminhoAssinatura(nome));
}

// Errors of a busy or unreachable database, not of the statement.
bool fErroPassageiro(int numero) {
    return numero == erro::TabelaEmUso || numero == erro::RegistroBloqueado ||
           numero == erro::TabelaBloqueada || numero == 10054;
}

bool fEhSelect(const QString& sql) {
    return sql.trimmed().toUpper().startsWith(QLatin1String("SELECT"));
}

// A package answer: the rows into the table of a new package database, its password, the archive.
void pMontarResposta(const QString& mdb, const QString& zip, const QString& tabela,
                     deskdb::Recordset& linhas) {
    pExcluirArquivo(local(zip));
    pExcluirArquivo(local(mdb));
    pCriarBanco(local(mdb));
    {
        auto pacote = deskdb::Database::OpenDatabase(local(mdb), false, false, fConnectModulo());
        deskdb::copiarParaTabelaNova(*pacote, tabela, linhas);
        pacote->Close();
    }
    pDefinirSenhaPacote(local(mdb), ajustes().senhaModulo);
    if (!fCompactarArquivo(true, local(mdb), local(zip), true))
        throw DbError(erro::ErroDisco, QStringLiteral("Não foi possível compactar ") + zip,
                      QStringLiteral("Compactação"));
}

void pLinhaCorte(bool cortado) {
    if (cortado)
        historico(1, 0, 1, true,
                  QStringLiteral("Resposta limitada às primeiras %1 linhas da consulta.")
                      .arg(kLimiteLinhasConsulta));
}

// The unit's ERP handle and the module database, held open for the whole statements file so
// that every statement joins the one transaction.
struct BasesComandos {
    std::unique_ptr<Camada_BaseDados> erp;
    std::shared_ptr<deskdb::Database> online;
};

struct RespostaSelect {
    QString base;  // answer name without extension
    QString tabela;
    std::unique_ptr<deskdb::Recordset> linhas;
};

// One statement of a statements file, inside the file's transaction. Errors as DbError.
void pExecutarUmComando(const QString& recebido, const QString& arquivo, int contador, BasesComandos& bases,
                        std::vector<RespostaSelect>& respostas) {
    const QString s = recebido.trimmed();
    const bool naBaseTarvo = arquivo.contains(QLatin1String("EXECUTARO"));
    const int antes = contador > 0 ? 2 : 1;
    if (naBaseTarvo && !bases.erp) bases.erp = fAbrirBaseTarvo();
    if (!fEhSelect(s)) {
        historico(antes, 0, 1, true, QStringLiteral("Executando correção..."));
        if (naBaseTarvo)
            bases.erp->COMANDO_Executar(s, deskdb::Parametros{}, true, true, true, 15);
        else
            bases.online->Execute(s);
        ok();
        return;
    }
    historico(antes, 0, 1, true, QStringLiteral("Executando comando..."));
    RespostaSelect r;
    r.base = Left(arquivo, 11) + fNumeroComando(arquivo);
    if (contador > 0) r.base += "_" + QString::number(contador);
    const QString maiusculas = s.toUpper();
    const bool catalogo = maiusculas.contains(QLatin1String("INFORMATION_SCHEMA.")) ||
                          maiusculas.contains(QLatin1String("SYS."));
    r.tabela = naBaseTarvo && catalogo ? QStringLiteral("Executar_SQL1") : fTabelaDaConsulta(maiusculas);
    if (naBaseTarvo)
        r.linhas = bases.erp->CONSULTA_Carregar(catalogo ? recebido : s, false, true);
    else
        r.linhas = bases.online->OpenRecordset(s, deskdb::TipoRecordset::Snapshot);
    if (!r.linhas) throw DbError(erro::InstrucaoInvalida, descricaoErro(erro::InstrucaoInvalida));
    ok();
    respostas.push_back(std::move(r));
}

// The statements of a file: each ends with ";" at the end of a line (it may span lines); the
// last one may lack it.
QStringList fSepararComandos(const QStringList& linhas) {
    QStringList comandos;
    QString s;
    for (const QString& linha : linhas) {
        s += " " + linha;
        if (s.trimmed().endsWith(';')) {
            QString c = s.trimmed();
            c.chop(1);
            comandos << c;
            s.clear();
        }
    }
    if (!s.trimmed().isEmpty()) comandos << s.trimmed();
    return comandos;
}

bool fApagarComando(const QString& nome, const QString& tag, double espera) {
    if (!moduloFTP().fExcluirArquivoFTP(nome, false)) {
        falhou(1);
        return fFalha(tag);
    }
    ok(1);
    pExcluirArquivo(local(nome));
    pAguardar(espera);
    return true;
}

// The unit switch of an ALTERAUN line: 0/False off, -1/1/True on; nullopt for anything else.
std::optional<bool> fChaveUnidade(const QString& texto) {
    const QString t = texto.trimmed().toUpper();
    if (t == QLatin1String("0") || t == QLatin1String("FALSE")) return false;
    if (t == QLatin1String("-1") || t == QLatin1String("1") || t == QLatin1String("TRUE")) return true;
    return std::nullopt;
}

bool fEhLink(const QString& caminho) {
    std::error_code e;
    return std::filesystem::is_symlink(std::filesystem::path(caminho.toStdString()), e);
}

// Moves the received file into the folder under its name: a rename on the same disk (atomic; an
// existing file is replaced, a link in its place is replaced and never followed), else a copy to
// a temporary name beside it and a rename.
bool fMoverParaDestino(const QString& origem, const QString& pasta, const QString& nome) {
    namespace fs = std::filesystem;
    const fs::path destino = fs::path((pasta + nome).toStdString());
    std::error_code e;
    if (fs::is_directory(fs::symlink_status(destino, e))) return false;
    fs::rename(fs::path(origem.toStdString()), destino, e);
    if (!e) return true;
    const fs::path temporario = fs::path((pasta + "." + nome + ".tmp").toStdString());
    fs::remove(temporario, e);
    fs::copy_file(fs::path(origem.toStdString()), temporario, e);
    if (e) return false;
    fs::rename(temporario, destino, e);
    if (e) {
        fs::remove(temporario, e);
        return false;
    }
    pExcluirArquivo(origem);
    return true;
}

}  // namespace

bool fEhComandoRemoto(const QString& n, const QString& vTipo, int vUnidadeAtual) {
    if (!fNomeArquivoValido(n) || n.size() > 64 || !n.endsWith(QLatin1String(".TXT"))) return false;
    const bool daUnidade = fDoisDigitosIniciais(n) && static_cast<int>(Val(Left(n, 2))) == vUnidadeAtual;
    if (vTipo == QLatin1String("SQL"))
        return n.contains(QLatin1String("SQL")) && fTresDigitosAntesDoTxt(n) &&
               n.indexOf(QLatin1String("-SQL")) > 0;
    if (vTipo == QLatin1String("EXECUTAR"))
        return n.contains(QLatin1String("EXECUTAR")) && daUnidade && fTresDigitosAntesDoTxt(n) &&
               n.size() >= 14;
    if (vTipo == QLatin1String("ALTERAUN"))
        return n.contains(QLatin1String("ALTERAUN")) && fTresDigitosAntesDoTxt(n);
    if (vTipo == QLatin1String("COPIAR"))
        return n.contains(QLatin1String("COPIAR")) && daUnidade && fTresDigitosAntesDoTxt(n);
    if (vTipo == QLatin1String("INICIAL"))
        return n.contains(QLatin1String("INICIAL")) && fDoisDigitosIniciais(n);
    return false;
}

QString fNomeRespostaComando(const QString& n, const QString& vTipo, int vUnidadeAtual) {
    if (vTipo == QLatin1String("SQL") || vTipo == QLatin1String("EXECUTAR"))
        return Left(n, n.size() - 3) + "ZIP";
    if (vTipo == QLatin1String("ALTERAUN"))
        return FormatNumero(vUnidadeAtual, "00") + "-" + Left(n, n.size() - 3) + "RSP";
    return kSemResposta;
}

QString fTabelaDaConsulta(const QString& vSQL) {
    const QString s = vSQL.toUpper();
    const int f = s.indexOf(QLatin1String("FROM"));
    if (f < 0) return QStringLiteral("TABELA_SQL");
    const int inicio = f + 5;
    int fim = -1;
    for (const char* fecho : {"WHERE", "GROUP BY", "HAVING", "ORDER BY"}) {
        fim = s.indexOf(QLatin1String(fecho), inicio);
        if (fim >= 0) break;
    }
    QString t = fim >= 0 ? s.mid(inicio, fim - inicio) : s.mid(inicio);
    t.remove(';');
    // The answer's table name must be one plain identifier (an alias, a join or a subquery is
    // not, and a name never reaches statement text).
    static const QRegularExpression nome(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    t = t.trimmed();
    return nome.match(t).hasMatch() ? t : QStringLiteral("TABELA_SQL");
}

QString fPastaDestinoCopia(const QString& vPasta) {
    const QString base = QDir(pastas().vPastaSistema).canonicalPath();
    if (base.isEmpty()) return {};
    QString t = vPasta.trimmed();
    t.replace('\\', '/');
    if (t.isEmpty()) return base + "/";
    const QStringList partes = t.split('/', Qt::SkipEmptyParts);
    for (const QString& p : partes)
        if (p == QLatin1String("..") || p.contains(QChar(0))) return {};
    QString relativo;
    if (QDir::isAbsolutePath(t)) {
        const QString limpo = QDir::cleanPath(t);
        if (limpo == base) return base + "/";
        if (!limpo.startsWith(base + "/")) return {};
        relativo = limpo.mid(base.size() + 1);
    } else {
        relativo = QDir::cleanPath(t);
    }
    // Every folder on the way must be a real folder, not a link to somewhere else.
    QString caminho = base;
    for (const QString& p : relativo.split('/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".")) continue;
        caminho += "/" + p;
        if (fEhLink(caminho) || !QFileInfo(caminho).isDir()) return {};
    }
    return caminho + "/";
}

bool fExecutarConsultaSQL(const QString& F) {
    const QString tag = QStringLiteral("SQL");
    const QString Z = Left(F, F.size() - 3) + "ZIP";
    const QString M = Left(F, F.size() - 3) + "MDB";
    for (const QString& n : {F, Z, M}) pExcluirArquivo(local(n));
    const QString origem = Left(F, F.indexOf(QLatin1String("-SQL")));
    historico(1, 0, 0, true,
              QStringLiteral("Recebendo a consulta %1 do Mobile %2...")
                  .arg(static_cast<long>(Val(fNumeroComando(F))))
                  .arg(origem));
    const auto linhas = fReceberComando(F, tag);
    if (!linhas) return false;
    QString S;
    for (const QString& l : *linhas) S += " " + l;
    try {
        auto erp = fAbrirBaseTarvo();
        deskdb::ResultadoContido r = CONSULTA_SomenteLeitura(*erp, S.toUpper(), kLimiteLinhasConsulta);
        erp.reset();
        pMontarResposta(M, Z, QStringLiteral("TABELA_SQL"), *r.linhas);
        pLinhaCorte(r.cortado);
    } catch (const DbError& e) {
        for (const QString& n : {F, Z, M}) pExcluirArquivo(local(n));
        // A query the text of which is refused stays refused until it changes; a database that
        // was only busy is asked again at the next pass.
        if (!fErroPassageiro(e.numero)) estadoLote().comandosRecusados.insert(fChaveRecusa(F));
        return fFalha(tag, e);
    }
    historico(1, 0, 1, true, QStringLiteral("Enviando o arquivo resposta para o Mobile %1...").arg(origem));
    if (!fEnviarResposta(Z, tag)) return false;
    for (const QString& n : {F, Z, M}) pExcluirArquivo(local(n));
    return false;
}

bool fExecutarComandos(const QString& F) {
    const QString tag = QStringLiteral("EXECUTAR");
    historico(1, 0, 0, true, QStringLiteral("Recebendo o arquivo %1...").arg(fNumeroComando(F)));
    const auto linhas = fReceberComando(F, tag);
    if (!linhas) return false;
    const auto identidade = fAssinaturaAceita(F, tag);
    if (!identidade) return false;

    // All statements of the file, and the record that it ran, in one transaction: a failure
    // leaves both databases as they were and the file runs again, whole, in a later cycle.
    std::vector<RespostaSelect> respostas;
    try {
        BasesComandos bases;
        bases.online = fAbrirBaseOnLineDireto();
        deskdb::workspace().BeginTrans();
        try {
            int contador = 0;
            for (const QString& s : fSepararComandos(*linhas)) {
                pExecutarUmComando(s, F, contador, bases, respostas);
                ++contador;
            }
            pRegistrarAssinaturaExecutada(*identidade, F);
            deskdb::workspace().CommitTrans();
        } catch (const std::exception&) {  // undo the whole file, then report
            deskdb::workspace().Rollback();
            throw;
        }
    } catch (const DbError& e) {
        pExcluirArquivo(local(F));
        return fFalha(tag, e);
    }

    for (RespostaSelect& r : respostas) {
        const QString Z = r.base + ".ZIP";
        const QString M = r.base + ".MDB";
        historico(1, 0, 1, true, QStringLiteral("Montando arquivo resposta..."));
        try {
            pMontarResposta(M, Z, r.tabela, *r.linhas);
        } catch (const DbError& e) {
            return fFalha(tag, e);
        }
        ok();
        historico(1, 0, 1, true, QStringLiteral("Enviando o arquivo resposta ..."));
        if (!fEnviarResposta(Z, tag)) return false;
        pExcluirArquivo(local(Z));
        pExcluirArquivo(local(M));
    }
    historico(1, 0, 0, true, QStringLiteral("Deletando arquivo de correção..."));
    return fApagarComando(F, tag, 1);
}

bool fAlterarUnidades(const QString& F) {
    const QString tag = QStringLiteral("UNIDADES");
    const QString R = fNomeRespostaComando(F, QStringLiteral("ALTERAUN"), configTarvo().vUnidadeAtual);
    pExcluirArquivo(local(R));
    historico(1, 0, 0, true,
              QStringLiteral("Recebendo o arquivo de alteração %1...")
                  .arg(static_cast<long>(Val(fNumeroComando(F)))));
    const auto linhas = fReceberComando(F, tag);
    if (!linhas) return false;
    const auto identidade = fAssinaturaAceita(F, tag);
    if (!identidade) return false;

    QString ultima;
    for (const QString& l : *linhas)
        if (!l.trimmed().isEmpty()) ultima = l;
    const QStringList campos = ultima.split(';');
    bool numero = false;
    const int codigo = campos.value(0).trimmed().toInt(&numero);
    const QString descricao = campos.value(1).trimmed();
    const std::optional<bool> chave = fChaveUnidade(campos.value(2));
    if (campos.size() < 3 || !numero || codigo < 1 || codigo > 99 || descricao.size() > 50 || !chave)
        return fRecusar(F, QStringLiteral("conteúdo inválido"), tag);

    try {
        if (codigo != 99) {
            auto erp = fAbrirBaseTarvo();
            auto rs = erp->CONSULTA_Carregar(
                QStringLiteral("SELECT * FROM TABELA_UNIDADE_NEGOCIO WHERE CODIGO = ?"),
                deskdb::Parametros{codigo}, false, true);
            if (!rs || rs->Eof())
                erp->COMANDO_Executar(QStringLiteral("INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO) "
                                                     "VALUES (?, ?)"),
                                      deskdb::Parametros{codigo, descricao}, true);
        }
        configTarvo().pInicializar();
    } catch (const DbError& e) {
        pExcluirArquivo(local(F));
        return fFalha(tag, e);
    }
    ConfigBASEONLINE& online = configOnline();
    if (codigo == 99) {
        for (const ConfigBASETarvo_Unidades& u : configTarvo().TarvoUNEX)
            online.fPegaUNMR(QString::number(u.UNEXCodigo), u.UNEXDescricao.trimmed(), *chave);
    } else {
        online.fPegaUNMR(QString::number(codigo), descricao, *chave);
    }
    if (!online.pGravaUnidadesOnLine()) return fFalha(tag);
    try {
        pRegistrarAssinaturaExecutada(*identidade, F);
    } catch (const DbError& e) {
        return fFalha(tag, e);
    }
    pGravarArquivoTexto(local(R), QString());
    historico(1, 0, 1, true, QStringLiteral("Enviando o arquivo resposta da alteração..."));
    if (!fEnviarResposta(R, tag)) return false;
    pExcluirArquivo(local(F));
    pExcluirArquivo(local(R));
    return false;
}

bool fCopiarArquivoRemoto(const QString& F) {
    const QString tag = QStringLiteral("COPIAR");
    historico(1, 0, 0, true, QStringLiteral("Recebendo o comando de cópia %1...").arg(fNumeroComando(F)));
    const auto linhas = fReceberComando(F, tag);
    if (!linhas) return false;
    const QString primeira = linhas->value(0).trimmed();
    if (primeira.isEmpty()) {
        pExcluirArquivo(local(F));
        pAguardar(1);
        return false;
    }
    const auto identidade = fAssinaturaAceita(F, tag);
    if (!identidade) return false;
    if (!primeira.contains(';')) return fRecusar(F, QStringLiteral("conteúdo inválido"), tag);
    const QString N = primeira.section(';', 0, 0).trimmed().toUpper();
    const QString D = primeira.section(';', 1, 1);
    const QString pasta = fPastaDestinoCopia(D);
    if (!fNomeArquivoValido(N) || pasta.isEmpty())
        return fRecusar(F, QStringLiteral("destino fora da pasta do programa"), tag);
    // The module database is open while the cycle runs: replacing it would lose its state.
    if (N.compare(QLatin1String(kArquivoBaseOnLine), Qt::CaseInsensitive) == 0 &&
        QDir(pasta).canonicalPath() == QDir(pastas().vPastaSistema).canonicalPath())
        return fRecusar(F, QStringLiteral("o banco de dados do On-Line não pode ser substituído"), tag);
    if (!fEntradaListagem(N)) {
        historico(1, 0, 1, true, QStringLiteral("O arquivo %1 não existe.").arg(N));
        pExcluirArquivo(local(F));
        pAguardar(1);
        return false;
    }
    historico(1, 0, 1, true, QStringLiteral("Recebendo o arquivo %1...").arg(N));
    if (!fBaixar(N)) {
        falhou();
        return fFalha(tag);
    }
    ok();
    historico(1, 0, 1, true, QStringLiteral("Copiando o arquivo para o local de destino (%1)...").arg(pasta));
    if (!fMoverParaDestino(local(N), pasta, N) || !fExisteArquivo(pasta + N)) {
        falhou();
        return fFalha(tag);
    }
    ok();
    try {
        pRegistrarAssinaturaExecutada(*identidade, F);
    } catch (const DbError& e) {
        return fFalha(tag, e);
    }
    historico(1, 0, 0, true, QStringLiteral("Deletando o comando de cópia..."));
    pExcluirArquivo(local(N));
    return fApagarComando(F, tag, 1);
}

bool fSolicitarCarregamentoInicial(const QString& F) {
    const QString tag = QStringLiteral("INICIAL");
    const int U = static_cast<int>(Val(Left(F, 2)));
    historico(1, 0, 0, true, QStringLiteral("Carregamento inicial para a unidade ") + fDescricaoUnidade(U));
    if (!fBaixar(F)) return fFalha(tag);
    if (fTamanhoArquivo(local(F)) > kTamanhoMaximoComando)
        return fRecusar(F, QStringLiteral("arquivo grande demais"), tag);
    const auto identidade = fAssinaturaAceita(F, tag);
    if (!identidade) return false;
    ConfigBASETarvo_Unidades* unidade = nullptr;
    for (ConfigBASETarvo_Unidades& u : configTarvo().TarvoUNEX)
        if (u.UNEXCodigo == U) {
            unidade = &u;
            break;
        }
    if (!unidade) return fRecusar(F, QStringLiteral("unidade desconhecida"), tag);
    unidade->UNEXCarregamentoIncial = true;
    try {
        pRegistrarAssinaturaExecutada(*identidade, F);
    } catch (const DbError& e) {
        return fFalha(tag, e);
    }
    historico(1, 0, 0, true, QStringLiteral("Deletando o comando de carregamento inicial..."));
    return fApagarComando(F, tag, 0.5);
}

void pProcessarComandosRemotos(const QString& vTipo) {
    struct Tipo {
        const char* nome;
        const char* cabecalho;
        bool (*tratar)(const QString&);
    };
    static const Tipo tipos[] = {
        {"SQL", ">>> CONSULTAS TARVO WEB <<<", &fExecutarConsultaSQL},
        {"EXECUTAR", ">>> COMANDOS VIA WEB <<<", &fExecutarComandos},
        {"ALTERAUN", ">>> ALTERAÇÕES NAS UNS <<<", &fAlterarUnidades},
        {"COPIAR", ">>> CÓPIA DE ARQUIVOS <<<", &fCopiarArquivoRemoto},
        {"INICIAL", ">>> CARREGAMENTO INICIAL AUTOMÁTICO <<<", &fSolicitarCarregamentoInicial},
    };
    const Tipo* tipo = nullptr;
    for (const Tipo& t : tipos)
        if (vTipo == QLatin1String(t.nome)) tipo = &t;
    if (!tipo) return;
    try {
        ModuloFTP& m = moduloFTP();
        const int unidade = configTarvo().vUnidadeAtual;
        const int n = static_cast<int>(m.vArquivosFTP.size());
        int tratados = 0;
        for (int p = 0; p < n; ++p) {
            if (p >= static_cast<int>(m.vArquivosFTP.size())) return;
            const QString F = m.vArquivosFTP[p].Nome;
            if (!fEhComandoRemoto(F, vTipo, unidade)) continue;
            if (vTipo == QLatin1String("INICIAL") && fConfirmacaoCarregamentoInicial(F)) continue;
            if (m.fExisteArquivoFTP(fNomeRespostaComando(F, vTipo, unidade))) continue;
            if (fRecusadoNestaExecucao(F)) continue;
            if (tratados == 0) historico(2, 0, 1, false, QString::fromUtf8(tipo->cabecalho));
            // A deleted command re-listed the folder: the next name moved into this position.
            if (tipo->tratar(F)) --p;
            ++tratados;
        }
    } catch (const std::exception&) {  // anything unexpected ends the walk, reported
        historico(1, 0, 0, true, QStringLiteral("Operação abortada."));
    }
}

}  // namespace tarvo
