#pragma once
// The item listing of one transfer note (Listagem), of a pending note (mode 1, with its receive
// button) or of a note in the ERP database (mode 2), and the colour/size view of one of its
// products (ConsultaGrade).

#include <QDialog>
#include <QString>

#include <cstdint>

#include "common/protocolo_tela.h"

class QPushButton;
class QTableWidget;

namespace tarvo {

class Listagem : public QDialog {
    Q_OBJECT
  public:
    Listagem(int vQuemChama, std::int64_t vLinkChama, const QString& vNumeroUnidadeChama,
             QWidget* parent = nullptr);

    QTableWidget* grdConsulta() const { return grdConsulta_; }
    QPushButton* botReceber() const { return botReceber_; }
    // The quantities are hidden (and the grade view not offered) while the goods must be counted.
    bool quantidadesOcultas() const;
    void botReceber_Click();
    void abrirGrade(int linha);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void carregar();

    ProtocoloTela protocolo_;
    int modo_;
    std::int64_t link_;
    QTableWidget* grdConsulta_;
    QPushButton* botReceber_;
};

class ConsultaGrade : public QDialog {
    Q_OBJECT
  public:
    ConsultaGrade(int vQuemChama, std::int64_t vLinkChama, const QString& vProdutoChama, int vGradeChama,
                  const QString& vCodProdutoChama, QWidget* parent = nullptr);
    QTableWidget* grdGrade() const { return grdGrade_; }
    void carregarLinhas();

  protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    ProtocoloTela protocolo_;
    int modo_;
    std::int64_t link_;
    QString codigo_;
    QTableWidget* grdGrade_;
};

// pListagem and pGrade: the windows, modal.
void pListagem(int vQuemChama, std::int64_t vLinkChama, const QString& vNumeroUnidadeChama);
void pGrade(int vQuemChama, std::int64_t vLinkChama, const QString& vProdutoChama, int vGradeChama,
            const QString& vCodProdutoChama);

}  // namespace tarvo
