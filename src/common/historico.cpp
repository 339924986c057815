#include "common/historico.h"

#include <QByteArray>

#include <cstdio>

#include "common/arquivos.h"
#include "common/estado_processo.h"
#include "common/pastas.h"
#include "common/relogio.h"

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString repetir(const QString& parte, int vezes) {
    return vezes > 0 ? parte.repeated(vezes) : QString();
}

}  // namespace

void Historico::gravar(int linhasAntes, int linhasDepois, int tabulacoes, bool comHora,
                       const QString& texto) {
    // A history that has grown too long keeps only its tail, so the box and the mirror stay small
    // over a long day of cycles.
    if (texto_.size() > kLimite) {
        texto_ = QStringLiteral("CONTINUAÇÃO ...") + kCrLf + kCrLf + texto_.right(kManter);
        avisar(texto_, true);
    }

    QString entrada = repetir(kCrLf, linhasAntes);
    if (comHora) entrada += agora().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral("   ");
    entrada += repetir(QStringLiteral("\t"), tabulacoes);
    entrada += fOcultarSenhas(texto);
    entrada += repetir(kCrLf, linhasDepois);

    texto_ += entrada;
    avisar(entrada, false);
    gravarEspelho();
}

void Historico::limpar() {
    // The mirror is left as it is: it still holds the last cycle until the next entry rewrites it,
    // which is what the crash upload at the start of a cycle reads.
    texto_.clear();
    avisar(texto_, true);
}

void Historico::definirTexto(const QString& texto) {
    texto_ = texto;
    avisar(texto_, true);
}

int Historico::observar(Observador o) {
    const int id = proximoId_++;
    observadores_.emplace_back(id, std::move(o));
    return id;
}

void Historico::deixarDeObservar(int id) {
    std::erase_if(observadores_, [id](const auto& par) { return par.first == id; });
}

void Historico::definirArquivoEspelho(const QString& caminho) {
    espelho_ = caminho;
    espelhoDefinido_ = true;
}

QString Historico::arquivoEspelho() const {
    if (espelhoDefinido_) return espelho_;
    const QString& pasta = pastas().vPastaSistema;
    return pasta.isEmpty() ? QString() : pasta + QLatin1String(kArquivoLogTemp);
}

void Historico::avisar(const QString& acrescimo, bool trocado) {
    // A copy, so an observer may stop observing (or add another) while being called.
    const auto lista = observadores_;
    for (const auto& [id, o] : lista)
        if (o) o(acrescimo, trocado);
}

void Historico::gravarEspelho() {
    const QString caminho = arquivoEspelho();
    if (caminho.isEmpty()) return;
    // Temporary name and rename: a crash while writing leaves the previous mirror, never half a file.
    // Rewritten at every entry, so it is not flushed to the disk each time: that alone cost most of
    // an idle cycle's own time, and the mirror only has to survive a crash of the process.
    pSubstituirArquivoTexto(caminho, texto_ + kCrLf);
}

Historico& historico() {
    return estadoComum().historico;
}

void pGravarHistorico(int vLinhasAntes, int vLinhasDepois, int vTabulacoes, bool vComHora,
                      const QString& vTexto) {
    historico().gravar(vLinhasAntes, vLinhasDepois, vTabulacoes, vComHora, vTexto);
}

void ligarHistoricoSaidaPadrao() {
    bool& ligado = estadoComum().historicoNaSaidaPadrao;
    if (ligado) return;
    ligado = true;
    historico().observar([](const QString& acrescimo, bool textoTrocado) {
        // A cut or a cleared box is not news on a console: only new pieces are printed.
        if (textoTrocado || acrescimo.isEmpty()) return;
        QString saida = acrescimo;
        saida.remove(QLatin1Char('\r'));
        const QByteArray bytes = saida.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
    });
}

}  // namespace tarvo
