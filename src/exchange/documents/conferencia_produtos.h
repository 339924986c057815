#pragma once
// The count of the goods of a pending transfer note before its receipt into stock (typically read
// with a bar-code reader): a table with one row per product row of the note, the codes read and
// their quantities, and the report of the differences against the note.

#include <QString>
#include <QStringList>

#include <vector>

namespace tarvo {

// A product row of the note (not a detail row).
struct ItemConferido {
    QString codigo;
    double quantidade = 0;
};

class TabelaConferencia {
  public:
    explicit TabelaConferencia(int vCapacidade = 0);

    enum class Leitura { Contada, Excedeu, Ignorada };
    // One reading: vSomar adds vQuantidade to the code's row (a new code takes the first free row;
    // none free: Excedeu, nothing changes); otherwise subtracts it, and a row at 0 or less becomes
    // free. A code never read in subtract mode is Ignorada. The code is trimmed and upper case.
    Leitura ler(const QString& vCodigo, double vQuantidade, bool vSomar);
    // Every row free again.
    void limpar();
    int capacidade() const { return static_cast<int>(linhas_.size()); }
    // The occupied rows in row order: code and quantity as shown.
    std::vector<std::pair<QString, QString>> ocupadas() const;
    // The report sections (each followed by CR LF CR LF); "" when the count matches the note.
    QString diferencas(const std::vector<ItemConferido>& vItens) const;

  private:
    struct Linha {
        QString codigo;  // "" when free
        double quantidade = 0;
    };
    const Linha* linhaDe(const QString& codigo) const;
    std::vector<Linha> linhas_;
};

}  // namespace tarvo
