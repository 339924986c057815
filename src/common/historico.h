#pragma once
// The activity history: one text that every step of the module appends to, shown by the main
// window (or stdout when headless) and mirrored to "LOGTEMP.TXT" in the program folder so that
// the history of a cycle survives a crash.

#include <QString>

#include <functional>
#include <vector>

#include "common/senhas.h"

namespace tarvo {

class Historico {
  public:
    using Observador = std::function<void(const QString& acrescimo, bool textoTrocado)>;

    // Appends one entry (see pGravarHistorico; passwords masked) and rewrites the mirror file.
    void gravar(int linhasAntes, int linhasDepois, int tabulacoes, bool comHora, const QString& texto);
    const QString& texto() const { return texto_; }
    // Clears the text (start of a cycle); observers get textoTrocado = true.
    void limpar();
    // Replaces the whole text (screens that restore a saved history).
    void definirTexto(const QString& texto);

    // Observers are called after each change: with the appended piece, or with the whole text
    // and textoTrocado = true when the text was cut, cleared or replaced.
    int observar(Observador o);
    void deixarDeObservar(int id);

    // Mirror file; "" disables it. Default: LOGTEMP.TXT in pastas().vPastaSistema.
    void definirArquivoEspelho(const QString& caminho);
    QString arquivoEspelho() const;

    static constexpr int kLimite = 19999;  // past this, the next entry first cuts the text
    static constexpr int kManter = 1000;   // characters kept after "CONTINUAÇÃO ..."

  private:
    void avisar(const QString& acrescimo, bool trocado);
    void gravarEspelho();

    QString texto_;
    QString espelho_;
    bool espelhoDefinido_ = false;
    std::vector<std::pair<int, Observador>> observadores_;
    int proximoId_ = 1;
};

// The process-wide history.
Historico& historico();

// pGravarHistorico(vLinhasAntes, vLinhasDepois, vTabulacoes, vComHora, vTexto) on the process-wide history.
void pGravarHistorico(int vLinhasAntes, int vLinhasDepois, int vTabulacoes, bool vComHora,
                      const QString& vTexto);

// Headless mode: prints every appended piece to stdout (flushed), with bare LF line ends.
// Calling it again does not add a second printer.
void ligarHistoricoSaidaPadrao();

// Name of the mirror file in the program folder.
inline constexpr const char* kArquivoLogTemp = "LOGTEMP.TXT";

}  // namespace tarvo
