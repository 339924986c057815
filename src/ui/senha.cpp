/*
 * Builds the two password dialogs on TelaBase with fixed geometry. Senha enables OK only when
 * fSenhaPodeConfirmar accepts the typed text against the master code. On click it checks the day's
 * password against today's date and refuses while the engine transmits. SenhaFuncionario needs
 * carregar before exec; OK then needs a chosen employee and a non-empty password, and
 * fVerificarLogin decides for the upper-cased operation. The outcome is the shared vFuncionario:
 * it is reset to 0 on construction and on each load, set only on authorisation, and returned by
 * fPedirFuncionario.
 */
#include "ui/senha.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/motor.h"
#include "common/ajustes.h"
#include "common/prompt.h"
#include "common/protocolo_tela.h"
#include "common/relogio.h"
#include "common/senha_dia.h"
#include "common/senhas.h"
#include "db/dberro.h"
#include "store/permissoes.h"
#include "ui/acoes_principal.h"

namespace tarvo {

namespace {

// autoDefault is off so that a focused button does not become the dialog's default.
QPushButton* botao(const char* nome, const QString& texto, QWidget* pai, const QRect& r) {
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(nome);
    b->setGeometry(r);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

QString fCaptionSenha(Senha::Destino destino) {
    // The destination picks the caption's ending.
    return QStringLiteral("Informe a senha ") + (destino == Senha::Destino::Configuracao
                                                     ? QStringLiteral("da Configuração")
                                                     : QStringLiteral("para o Carregamento Inicial"));
}

// ---- Senha ------------------------------------------------------------------------------------

Senha::Senha(Destino destino, QWidget* parent)
    : TelaBase(fCaptionSenha(destino), true, parent), protocolo_(std::make_unique<ProtocoloTela>()) {
    setObjectName("Senha");
    setFixedSize(300, 130);
    auto* rotulo = new QLabel("Senha", this);
    rotulo->setGeometry(16, topo() + 16, 60, 22);
    txtSenha_ = new QLineEdit(this);
    txtSenha_->setObjectName("txtSenha");
    txtSenha_->setEchoMode(QLineEdit::Password);
    // The field takes at most 9 characters.
    txtSenha_->setMaxLength(9);
    txtSenha_->setGeometry(80, topo() + 16, 200, 22);
    botOk_ = botao("botOk", "&Ok", this, QRect(110, topo() + 58, 80, 26));
    botCancelar_ = botao("botCancelar", "&Cancelar", this, QRect(200, topo() + 58, 80, 26));
    botOk_->setEnabled(false);
    connect(txtSenha_, &QLineEdit::textChanged, this, [this](const QString& texto) {
        // OK follows fSenhaPodeConfirmar on every edit and takes focus as soon as the text can be
        // confirmed.
        const bool pode = fSenhaPodeConfirmar(texto, ajustes().codigoMestre);
        botOk_->setEnabled(pode);
        if (pode) botOk_->setFocus();
    });
    connect(botOk_, &QPushButton::clicked, this, &Senha::botOk_Click);
    connect(botCancelar_, &QPushButton::clicked, this, &QDialog::reject);
    txtSenha_->setFocus();
}

Senha::~Senha() = default;

void Senha::botOk_Click() {
    // A rejected password is cleared so that the operator types it again.
    if (!fSenhaAceita(txtSenha_->text(), agora().date(), ajustes().codigoMestre)) {
        prompt().mensagem("Senha inválida!", Botoes::Ok, Icone::Critico, kTituloPrograma);
        txtSenha_->clear();
        txtSenha_->setFocus();
        return;
    }
    // Checked only after the password passes; the dialog stays open with the text kept.
    if (motor().vTransmitindo) {
        prompt().mensagem("Aguarde o fim do Processamento!", Botoes::Ok, Icone::Exclamacao, kTituloPrograma);
        return;
    }
    accept();
}

// ---- SenhaFuncionario -------------------------------------------------------------------------

SenhaFuncionario::SenhaFuncionario(const QString& vOperacao, QWidget* parent)
    : TelaBase("Informe usuário e senha", true, parent),
      protocolo_(std::make_unique<ProtocoloTela>()),
      operacao_(vOperacao.trimmed().toUpper()) {
    setObjectName("SenhaFuncionario");
    // The operation is trimmed and upper-cased, for example " receber " gives "RECEBER", and is
    // kept as the window's tag.
    setProperty("tag", operacao_);
    setFixedSize(340, 160);
    auto* nome = new QLabel("Nome do Usuário", this);
    nome->setGeometry(16, topo() + 14, 110, 22);
    cbFuncionario_ = new QComboBox(this);
    cbFuncionario_->setObjectName("cbFuncionario");
    cbFuncionario_->setGeometry(130, topo() + 14, 194, 24);
    auto* rotulo = new QLabel("Senha", this);
    rotulo->setGeometry(16, topo() + 50, 110, 22);
    txtSenha_ = new QLineEdit(this);
    txtSenha_->setObjectName("txtSenha");
    txtSenha_->setEchoMode(QLineEdit::Password);
    txtSenha_->setMaxLength(10);
    txtSenha_->setGeometry(130, topo() + 50, 194, 22);
    // The filter selects the whole password whenever the field gains focus.
    txtSenha_->installEventFilter(this);
    botOk_ = botao("botOk", "&Ok", this, QRect(154, topo() + 90, 80, 26));
    botCancelar_ = botao("botCancelar", "&Cancelar", this, QRect(244, topo() + 90, 80, 26));
    botOk_->setEnabled(false);
    connect(txtSenha_, &QLineEdit::textChanged, this, &SenhaFuncionario::habilitarOk);
    connect(cbFuncionario_, &QComboBox::currentIndexChanged, this, &SenhaFuncionario::habilitarOk);
    connect(botOk_, &QPushButton::clicked, this, &SenhaFuncionario::botOk_Click);
    connect(botCancelar_, &QPushButton::clicked, this, &QDialog::reject);
    // Resets the shared result so that a cancelled prompt returns 0.
    vFuncionario() = 0;
}

SenhaFuncionario::~SenhaFuncionario() = default;

bool SenhaFuncionario::carregar() {
    vFuncionario() = 0;
    cbFuncionario_->clear();
    try {
        // Each item carries the employee code as its data, which botOk_Click reads back.
        for (const FuncionarioLogin& f : fFuncionariosLogin()) cbFuncionario_->addItem(f.nome, f.codigo);
    } catch (const DbError& e) {
        // The ERP database busy (a backup) or missing: nobody can be checked now.
        prompt().mensagem(QString("Ocorreu o erro %1 - %2").arg(e.numero).arg(fOcultarSenhas(e.descricao)),
                          Botoes::Ok, Icone::Critico, kTituloPrograma);
        return false;
    }
    // Recomputed after filling, because the list now has a current item.
    habilitarOk();
    return true;
}

void SenhaFuncionario::habilitarOk() {
    // Nobody chosen (an empty list) leaves nothing to check.
    botOk_->setEnabled(cbFuncionario_->currentIndex() >= 0 && !txtSenha_->text().isEmpty());
}

bool SenhaFuncionario::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == txtSenha_ && ev->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtSenha_, [t = txtSenha_] { t->selectAll(); });
    return TelaBase::eventFilter(obj, ev);
}

void SenhaFuncionario::botOk_Click() {
    // Guards against an empty list.
    if (cbFuncionario_->currentIndex() < 0) return;
    const int codigo = cbFuncionario_->currentData().toInt();
    ResultadoLogin r;
    try {
        // A database error keeps the dialog open and leaves vFuncionario unchanged.
        r = fVerificarLogin(codigo, txtSenha_->text(), operacao_);
    } catch (const DbError& e) {
        prompt().mensagem(QString("Ocorreu o erro %1 - %2").arg(e.numero).arg(fOcultarSenhas(e.descricao)),
                          Botoes::Ok, Icone::Critico, kTituloPrograma);
        return;
    }
    switch (r) {
        case ResultadoLogin::Autorizado:
            vFuncionario() = codigo;
            accept();
            return;
        case ResultadoLogin::SenhaInvalida:
            prompt().mensagem("Senha inválida!", Botoes::Ok, Icone::Exclamacao, kTituloPrograma);
            // When the field gains focus the event filter selects the wrong password for retyping.
            txtSenha_->setFocus();
            return;
        case ResultadoLogin::SemPermissao:
            prompt().mensagem("Você não tem permissão para fazer esta operação!", Botoes::Ok,
                              Icone::Exclamacao, kTituloPrograma);
            cbFuncionario_->setFocus();
            return;
    }
}

int fPedirFuncionario(const QString& vOperacao, QWidget* parent) {
    SenhaFuncionario janela(vOperacao, parent);
    // exec runs only after a successful load; a failed load returns the 0 set by carregar.
    if (janela.carregar()) janela.exec();
    // Cancel or closing leaves the 0 set at construction and load.
    return vFuncionario();
}

}  // namespace tarvo
