/*
 * Configuration window: it fills its fields from configOnline and configTarvo, keeps Gravar
 * enabled only while tarvo::fValidarConfiguracao accepts the current fields, and on Gravar hands
 * every field, unit mark and tree node mark to fGravarConfiguracao. The carregando_ flag silences
 * the change handlers while fields and lists are filled. Settings changed in memory before saving
 * are released in done, which also asks the program to finish when the window closes invalid on an
 * unconfigured program or after an initial load. File and folder choosers, the question, printing
 * and document opening go through callable members assigned in the constructor.
 */
#include "ui/configuracoes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "app/configuracao.h"
#include "app/instalacao.h"
#include "app/motor.h"
#include "app/servicos.h"
#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/prompt.h"
#include "common/protocolo_tela.h"
#include "common/relogio.h"
#include "common/senha_dia.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/relatorio_configuracao.h"
#include "store/transmissoes.h"
#include "ui/acoes_principal.h"
#include "ui/arvore_itens.h"
#include "ui/icones.h"

namespace tarvo {

namespace {

const char* const kCaminhoInvalido = "Caminho inválido ou não é um banco de dados do Tarvo!";
constexpr int kLarguraPasta = 259;          // 3885 twips
constexpr int kLarguraPastaEstreita = 232;  // 3480 twips, beside the folder picker

void mensagem(const QString& texto, Icone icone) {
    prompt().mensagem(texto, Botoes::Ok, icone, kTituloPrograma);
}

// Creates a line edit at a fixed position; a maximo of 0 leaves Qt's default length limit.
QLineEdit* campo(QWidget* pai, const char* nome, const QRect& r, int maximo = 0) {
    auto* e = new QLineEdit(pai);
    e->setObjectName(nome);
    e->setGeometry(r);
    if (maximo > 0) e->setMaxLength(maximo);
    return e;
}

QLineEdit* campoNumerico(QWidget* pai, const char* nome, const QRect& r) {
    // Five characters is the width of the validator's top value, 32767.
    QLineEdit* e = campo(pai, nome, r, 5);
    // Blank stays possible: a blank field is what the validation refuses.
    e->setValidator(new QIntValidator(0, 32767, e));
    e->setAlignment(Qt::AlignRight);
    return e;
}

QLabel* rotulo(QWidget* pai, const QString& texto, const QRect& r) {
    auto* l = new QLabel(texto, pai);
    l->setGeometry(r);
    return l;
}

QCheckBox* caixa(QWidget* pai, const char* nome, const QString& texto, const QRect& r) {
    auto* c = new QCheckBox(texto, pai);
    c->setObjectName(nome);
    c->setGeometry(r);
    return c;
}

QPushButton* botao(QWidget* pai, const char* nome, const QString& texto, const QRect& r) {
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(nome);
    b->setGeometry(r);
    b->setAutoDefault(false);
    return b;
}

// Zero, the value of an unset setting, shows as the default instead: a vIntervalo of 0 shows as 1.
QString numeroOuPadrao(int valor, int padrao) {
    return QString::number(valor == 0 ? padrao : valor);
}

// Shows the wait cursor for its scope and restores it on every exit, a thrown exception included.
struct CursorEspera {
    CursorEspera() { prompt().cursorEspera(true); }
    ~CursorEspera() { prompt().cursorEspera(false); }
};

}  // namespace

Configuracoes::Configuracoes(Opcoes opcoes, QWidget* parent)
    : TelaBase("Configurações", false, parent), opcoes_(std::move(opcoes)) {
    setObjectName("Configuracoes");
    // The wait cursor covers both building the widgets and filling them below.
    CursorEspera espera;
    montar();
    // The cycles stop while the configuration may change under them; the logs and About entries
    // also wait, as they read what is being edited.
    protocolo_ = std::make_unique<ProtocoloTela>();
    principal().pHabilitarFerramenta("mnuLogs", false);
    principal().pHabilitarFerramenta("mnuSobre", false);

    // The filter's bracket pattern lists only files named Tarvo.mdb in any letter case.
    escolherArquivo = [this](const QString& titulo, const QString& inicio) {
        return QFileDialog::getOpenFileName(
            this, titulo, inicio, "Banco de dados do Tarvo (Tarvo.mdb [Tt][Aa][Rr][Vv][Oo].[Mm][Dd][Bb])",
            nullptr, QFileDialog::DontUseNativeDialog);
    };
    // The folder chooser starts at the folder currently typed in txtPasta_.
    escolherPasta = [this](const QString& titulo) {
        return QFileDialog::getExistingDirectory(
            this, titulo, txtPasta_->text(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };
    // A cancelled question gives nullopt, so it is told apart from an empty answer.
    perguntar = [this](const QString& pergunta) -> std::optional<QString> {
        bool ok = false;
        const QString t =
            QInputDialog::getText(this, kTituloPrograma, pergunta, QLineEdit::Normal, QString(), &ok);
        if (!ok) return std::nullopt;
        return t;
    };
    // Nothing prints when the print dialog is cancelled; the report goes out as plain text.
    imprimir = [this](const QString& texto) {
        QPrinter impressora;
        impressora.setDocName("Configuração On-line");
        QPrintDialog dialogo(&impressora, this);
        if (dialogo.exec() != QDialog::Accepted) return;
        QTextDocument documento;
        documento.setPlainText(texto);
        documento.print(&impressora);
    };
    // Opens the file with xdg-open without waiting for it; false when xdg-open is not on the path
    // or could not be started.
    abrirDocumento = [](const QString& arquivo) {
        const QString abrir = QStandardPaths::findExecutable("xdg-open");
        return !abrir.isEmpty() && QProcess::startDetached(abrir, {arquivo}, pastas().vPastaSistema);
    };

    // carregando_ stays true while fields, unit list and tree are filled, so their change signals
    // do not validate a half-filled window; the final validation then sets Gravar once.
    carregando_ = true;
    preencherCampos();
    pRotulosPasta();
    pCarregarUnidades();
    tab_->setCurrentIndex(0);
    pCarregarArvore();
    carregando_ = false;
    fValidarConfiguracao();
}

Configuracoes::~Configuracoes() = default;

void Configuracoes::montar() {
    // All positions below are absolute pixels, so the window keeps a fixed size.
    setFixedSize(520, 470);
    tab_ = new QTabWidget(this);
    tab_->setObjectName("tabConfiguracoes");
    tab_->setGeometry(9, topo() + 8, width() - 18, 385);

    auto* geral = new QWidget;
    rotulo(geral, "Enviar e Receber dados a cada", QRect(12, 14, 200, 22));
    txtIntervalo_ = campoNumerico(geral, "txtIntervalo", QRect(215, 14, 45, 22));
    cboTempo_ = new QComboBox(geral);
    cboTempo_->setObjectName("cboTempo");
    cboTempo_->addItems({"Minuto(s)", "Hora(s)"});
    cboTempo_->setGeometry(262, 14, 100, 22);
    rotulo(geral, "Enviar dados atualizados de até", QRect(12, 42, 200, 22));
    txtPeriodo_ = campoNumerico(geral, "txtPeriodo", QRect(215, 42, 45, 22));
    rotulo(geral, "dias atrás.", QRect(265, 42, 100, 22));
    rotulo(geral, "Tempo de espera", QRect(12, 70, 190, 22));
    txtTempoEspera_ = campoNumerico(geral, "txtTempoEspera", QRect(215, 70, 45, 22));
    rotulo(geral, "segundos.", QRect(265, 70, 100, 22));

    auto* ftp = new QGroupBox("FTP", geral);
    ftp->setGeometry(372, 8, 118, 88);
    chkFTPPassivo_ = caixa(ftp, "chkFTPPassivo", "Passivo", QRect(10, 20, 100, 20));
    chkIniciarAberto_ = caixa(ftp, "chkIniciarAberto", "Iniciar Aberto", QRect(10, 42, 104, 20));
    chkOffLine_ = caixa(ftp, "chkOffLine", "Off-Line", QRect(10, 64, 100, 20));
    // The folder mode box starts hidden; only Ctrl+Shift+O followed by the service code of the day
    // shows it.
    chkOffLine_->hide();

    lblPasta_ = rotulo(geral, "Local do Servidor de Internet:", QRect(12, 104, 220, 20));
    txtPasta_ = campo(geral, "txtPasta", QRect(12, 124, kLarguraPasta, 22), 150);
    imgPasta_ = new QToolButton(geral);
    imgPasta_->setObjectName("imgPasta");
    imgPasta_->setText("...");
    imgPasta_->setToolTip("Local do Servidor de Arquivos.");
    // The picker sits beside the narrow width of txtPasta_; pRotulosPasta shrinks the field to
    // make room when folder mode is on.
    imgPasta_->setGeometry(12 + kLarguraPastaEstreita + 3, 124, 24, 22);
    rotulo(geral, "Local da Base de Dados do Tarvo:", QRect(12, 152, 240, 20));
    txtLocalBancoTarvo_ = campo(geral, "txtLocalBancoTarvo", QRect(12, 172, 440, 22), 150);
    imgAbrir_ = new QToolButton(geral);
    imgAbrir_->setObjectName("imgAbrir");
    imgAbrir_->setText("...");
    imgAbrir_->setToolTip("Indique o Local da Base de Dados do Tarvo.");
    imgAbrir_->setGeometry(455, 172, 24, 22);

    auto* grupoUnidades = new QGroupBox("Unidades On-Line", geral);
    grupoUnidades->setGeometry(12, 202, 468, 148);
    lstUnidades_ = new QListWidget(grupoUnidades);
    lstUnidades_->setObjectName("lstUnidades");
    lstUnidades_->setGeometry(8, 20, 452, 120);
    lstUnidades_->setSortingEnabled(true);
    tab_->addTab(geral, "Geral");

    tree_ = new QTreeWidget;
    tree_->setObjectName("TreeView");
    tree_->setHeaderHidden(true);
    tree_->setToolTip("Clique com o botão direito do mouse para alterar as Transmissões.");
    // Mouse presses on the tree's viewport reach eventFilter, where the right button changes
    // marks.
    tree_->viewport()->installEventFilter(this);
    tab_->addTab(tree_, "Transmissões");

    auto* conexao = new QWidget;
    const char* const nomes[5] = {"txtRemoteHost", "txtRemotePort", "txtURL", "txtUserName", "txtPassword"};
    const char* const rotulos[5] = {"Servidor", "Porta", "URL", "Usuário", "Senha"};
    for (int n = 0; n < 2; ++n)
        for (int i = 0; i < 5; ++i) {
            // Each connection block takes five rows of 28 pixels and the second is pushed down 12
            // more: block n, row i sits at 14 + (5n+i)*28 + 12n, so the host of the second block
            // (n 1, i 0) is at 14+140+12 = 166.
            const int y = 14 + (n * 5 + i) * 28 + n * 12;
            rotulo(conexao, QString("%1 %2").arg(rotulos[i]).arg(n + 1), QRect(12, y, 100, 22));
            QLineEdit* e =
                campo(conexao, qPrintable(QString("%1%2").arg(nomes[i]).arg(n + 1)), QRect(115, y, 340, 22));
            // The connection fields only display; nothing in this window edits them.
            e->setReadOnly(true);
            conexao_[n][i] = e;
        }
    tab_->addTab(conexao, "Conexão");
    // The Conexão tab stays hidden until Ctrl+Shift+A shows it.
    tab_->setTabVisible(2, false);

    // Three 100-pixel buttons aligned to the right edge with a 9-pixel margin and 6 pixels between
    // them.
    botGravar_ =
        botao(this, "botGravar", "&Gravar", QRect(width() - 9 - 3 * 100 - 12, height() - 40, 100, 28));
    botCopiar_ =
        botao(this, "botCopiar", "&Gerar Arquivo", QRect(width() - 9 - 2 * 100 - 6, height() - 40, 100, 28));
    botImprimir_ = botao(this, "botImprimir", "Im&primir", QRect(width() - 9 - 100, height() - 40, 100, 28));

    // Through the filter, entering any of these fields selects its whole text.
    for (QLineEdit* e : {txtIntervalo_, txtPeriodo_, txtTempoEspera_, txtPasta_, txtLocalBancoTarvo_})
        e->installEventFilter(this);
    connect(txtIntervalo_, &QLineEdit::editingFinished, this, &Configuracoes::txtIntervalo_Validar);
    // Switching between minutes and hours re-checks the interval's limit, except while the window
    // is filling.
    connect(cboTempo_, &QComboBox::currentIndexChanged, this, [this] {
        if (!carregando_) txtIntervalo_Validar();
    });
    for (QLineEdit* e : {txtPeriodo_, txtTempoEspera_, txtPasta_})
        connect(e, &QLineEdit::editingFinished, this, &Configuracoes::fValidarConfiguracao);
    connect(txtLocalBancoTarvo_, &QLineEdit::editingFinished, this,
            &Configuracoes::txtLocalBancoTarvo_Validar);
    connect(lstUnidades_, &QListWidget::itemChanged, this, [this] {
        if (!carregando_) fValidarConfiguracao();
    });
    connect(chkOffLine_, &QCheckBox::clicked, this, &Configuracoes::chkOffLine_Click);
    connect(imgAbrir_, &QToolButton::clicked, this, &Configuracoes::imgAbrir_Click);
    connect(imgPasta_, &QToolButton::clicked, this, &Configuracoes::imgPasta_Click);
    connect(botGravar_, &QPushButton::clicked, this, &Configuracoes::botGravar_Click);
    connect(botCopiar_, &QPushButton::clicked, this, [this] { pGerarRelatorio(false); });
    connect(botImprimir_, &QPushButton::clicked, this, [this] { pGerarRelatorio(true); });
}

// ---- opening ----------------------------------------------------------------------------------

void Configuracoes::preencherCampos() {
    try {
        // A zero setting shows its default: interval 1, period 10 days, wait 30 seconds.
        const ConfigBASEONLINE& c = configOnline();
        txtIntervalo_->setText(numeroOuPadrao(c.vIntervalo, 1));
        txtPeriodo_->setText(numeroOuPadrao(c.vPeriodo, 10));
        txtTempoEspera_->setText(numeroOuPadrao(c.vTempoEspera, 30));
        cboTempo_->setCurrentIndex(c.vTipoHora ? 1 : 0);
        chkFTPPassivo_->setChecked(c.vPassivoFTP);
        chkIniciarAberto_->setChecked(c.vIniciarAberto);
        chkOffLine_->setChecked(c.vOffLine);
        txtPasta_->setText(c.vPasta);
        txtLocalBancoTarvo_->setText(c.vLocalBaseTarvo);
        // baseAceita_ holds the path already accepted, so leaving the field unchanged skips the
        // database check.
        baseAceita_ = c.vLocalBaseTarvo;
    } catch (const DbError&) {
        // The module database could not be read (its message was shown): the fields stay blank.
    }
}

void Configuracoes::pRotulosPasta() {
    // Folder mode turns the server address into a local folder with a picker beside it.
    const bool pasta = chkOffLine_->isChecked();
    lblPasta_->setText(pasta ? "Local do Servidor de Arquivos:" : "Local do Servidor de Internet:");
    imgPasta_->setVisible(pasta);
    txtPasta_->resize(pasta ? kLarguraPastaEstreita : kLarguraPasta, txtPasta_->height());
}

bool Configuracoes::ehConcentrador() const {
    try {
        const ConfigBASETarvo& t = configTarvo();
        // A matrix code of 0 counts as none, so a unit coded 0 is never the concentrator; an
        // unreadable database gives false as well.
        return t.vUnidadeMatriz != 0 && t.vUnidadeAtual == t.vUnidadeMatriz;
    } catch (const DbError&) {
        return false;
    }
}

void Configuracoes::pCarregarUnidades() {
    // The previous carregando_ is restored at the end, so a call made during the constructor's
    // fill does not end that fill early.
    const bool antes = carregando_;
    carregando_ = true;
    lstUnidades_->clear();
    try {
        const ConfigBASEONLINE& c = configOnline();
        // Units are listed only when the configured Tarvo database file exists; otherwise the list
        // stays empty.
        if (fExisteArquivo(c.vLocalBaseTarvo)) {
            const ConfigBASETarvo& t = configTarvo();
            for (const ConfigBASETarvo_Unidades& u : t.TarvoUNEX) {
                auto* item = new QListWidgetItem(Trim(u.UNEXDescricao));
                // The code travels with the entry, never cut out of its text.
                item->setData(Qt::UserRole, int(u.UNEXCodigo));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                bool ligada = false;
                // A unit absent from OnLineUNMR stays unmarked; when a code appears more than
                // once, the last entry decides.
                for (const ConfigBASETarvo_Unidades& m : configOnline().OnLineUNMR)
                    if (m.UNMRCodigo == u.UNEXCodigo) ligada = m.UNMROnLine;
                item->setCheckState(ligada ? Qt::Checked : Qt::Unchecked);
                lstUnidades_->addItem(item);
            }
        }
    } catch (const DbError& e) {
        mensagem(QString("Ocorreu o erro %1!").arg(e.numero), Icone::Critico);
    }
    if (lstUnidades_->count() > 0) lstUnidades_->setCurrentRow(0);
    carregando_ = antes;
}

void Configuracoes::pCarregarArvore() {
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        // Without a readable Tarvo database erp stays null and pCarregaTree is given nullptr.
        if (fExisteArquivo(configOnline().vLocalBaseTarvo)) erp = fAbrirBaseTarvo();
    } catch (const DbError&) {
        erp.reset();
    }
    pCarregaTree(arvore_, erp.get());
    pMostrarArvore(tree_, arvore_);
    pAtualizarMarcas();
}

// A marked node shows fully checked when everything below it is marked too, partly otherwise.
void Configuracoes::pAtualizarMarcas() {
    // Returns true when the item and every node below it are marked. The child call is evaluated
    // before the &&, so every child is visited and updated even after one returns false. Example:
    // a marked node with one marked and one unmarked child shows partly checked and returns false
    // to its own parent.
    std::function<bool(QTreeWidgetItem*)> marcar = [&](QTreeWidgetItem* item) {
        const bool proprio = arvore_.nos()[item->data(0, kIndiceNo).toInt()].marcado;
        bool todos = proprio;
        for (int i = 0; i < item->childCount(); ++i) todos = marcar(item->child(i)) && todos;
        // An unmarked node shows unchecked whatever its children hold.
        item->setCheckState(0, !proprio ? Qt::Unchecked : todos ? Qt::Checked : Qt::PartiallyChecked);
        return todos;
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) marcar(tree_->topLevelItem(i));
}

QTreeWidgetItem* Configuracoes::itemDoCodigo(const QString& codigo) const {
    return fItemDoCodigo(tree_, arvore_, codigo);
}

void Configuracoes::pMarcarNo(QTreeWidgetItem* item) {
    if (!item) return;
    // The model applies the mark rules, which may change other nodes, so every item's state is
    // redrawn afterwards.
    arvore_.pMarcarNo(item->data(0, kIndiceNo).toInt());
    pAtualizarMarcas();
}

// ---- validation and field rules ---------------------------------------------------------------

bool Configuracoes::fValidarConfiguracao() {
    // Collects the fields as text; the rules themselves live in tarvo::fValidarConfiguracao, and
    // its result alone enables or disables Gravar.
    CamposConfiguracao c;
    c.intervalo = txtIntervalo_->text();
    c.tempo = cboTempo_->currentText();
    c.periodo = txtPeriodo_->text();
    c.espera = txtTempoEspera_->text();
    c.pasta = txtPasta_->text();
    c.baseTarvo = txtLocalBancoTarvo_->text();
    c.offLine = chkOffLine_->isChecked();
    c.unidadesListadas = lstUnidades_->count();
    for (int i = 0; i < lstUnidades_->count(); ++i)
        if (lstUnidades_->item(i)->checkState() == Qt::Checked) ++c.unidadesMarcadas;
    c.concentrador = ehConcentrador();
    const bool valida = tarvo::fValidarConfiguracao(c);
    botGravar_->setEnabled(valida);
    return valida;
}

void Configuracoes::txtIntervalo_Validar() {
    bool ok = false;
    // A blank or non-numeric field skips the limit check; the validation below refuses a blank
    // one.
    int valor = txtIntervalo_->text().toInt(&ok);
    if (ok) {
        // An empty warning means the value fits the limit for the chosen unit, minutes or hours;
        // otherwise the warning is shown.
        const QString aviso = fLimiteIntervalo(valor, cboTempo_->currentIndex() == 1);
        if (!aviso.isEmpty()) {
            mensagem(aviso, Icone::Exclamacao);
            txtIntervalo_->setText(QString::number(valor));
        }
    }
    fValidarConfiguracao();
}

void Configuracoes::txtLocalBancoTarvo_Validar() {
    const QString caminho = txtLocalBancoTarvo_->text().trimmed();
    // Leaving the field unchanged checks nothing again.
    if (caminho == baseAceita_) {
        fValidarConfiguracao();
        return;
    }
    bool aceito = false;
    // Only a path that passes fCaminhoBaseTarvoValido is tried; configTarvo is then reloaded from
    // it, and a DbError while reading rejects the path.
    if (fCaminhoBaseTarvoValido(caminho)) {
        try {
            lstUnidades_->clear();
            // The path goes into configOnline before the reload so configTarvo reads the new
            // database; done releases such unsaved in-memory changes when the window closes.
            configOnline().vLocalBaseTarvo = caminho;
            liberarConfigTarvo();
            configTarvo();
            aceito = true;
        } catch (const DbError&) {
            aceito = false;
        }
    }
    if (aceito) {
        baseAceita_ = caminho;
        pCarregarUnidades();
        lstUnidades_->setFocus();
    } else {
        mensagem(kCaminhoInvalido, Icone::Critico);
        // A rejected path is cleared from the field and from baseAceita_, and the unit list stays
        // empty.
        txtLocalBancoTarvo_->clear();
        baseAceita_.clear();
    }
    fValidarConfiguracao();
}

void Configuracoes::imgAbrir_Click() {
    // The list is emptied first; an accepted database refills it in txtLocalBancoTarvo_Validar and
    // a cancelled chooser reloads it below.
    lstUnidades_->clear();
    const QString atual = txtLocalBancoTarvo_->text();
    const QString escolhido = escolherArquivo("Indique o Local da Base de Dados do Tarvo.",
                                              atual.isEmpty() ? QString("Tarvo.mdb") : atual);
    // Accepts only an existing file whose name ends in TARVO.MDB in any letter case:
    // /dados/tarvo.mdb passes, /dados/tarvo.mdb.bak does not.
    if (escolhido.toUpper().endsWith("TARVO.MDB") && QFileInfo(escolhido).isFile()) {
        txtLocalBancoTarvo_->setText(escolhido);
        // fBaseTarvoAcessivel takes no path, so the choice is stored in configOnline before it is
        // called.
        configOnline().vLocalBaseTarvo = escolhido;
        if (fBaseTarvoAcessivel()) {
            baseAceita_.clear();  // the leaving rule checks it now
            txtLocalBancoTarvo_Validar();
        } else {
            txtLocalBancoTarvo_->clear();
            configOnline().vLocalBaseTarvo.clear();
            mensagem(QString("Não foi possível acessar o banco de dados do Tarvo.") + " " +
                         "Podem estar fazendo um backup do banco de dados!",
                     Icone::Critico);
        }
        // The tree follows the chosen database, or loads without one when it was refused.
        pCarregarArvore();
    } else if (!escolhido.isEmpty()) {
        mensagem(kCaminhoInvalido, Icone::Critico);
    } else {
        pCarregarUnidades();  // nothing chosen: the list of the current database comes back
    }
    fValidarConfiguracao();
}

void Configuracoes::imgPasta_Click() {
    const QString escolhida = escolherPasta("Local do Servidor de Arquivos.");
    // A cancelled chooser gives an empty string and changes nothing.
    if (escolhida.trimmed().isEmpty()) return;
    if (fExistePasta(escolhida)) {
        // The stored folder always ends in a slash: /srv/troca becomes /srv/troca/.
        txtPasta_->setText(escolhida.endsWith('/') ? escolhida : escolhida + '/');
    } else {
        mensagem("Diretório incorreto!", Icone::Critico);
    }
    fValidarConfiguracao();
}

void Configuracoes::chkOffLine_Click() {
    try {
        // Applied to the in-memory configuration at once; a DbError leaves it unchanged, and the
        // labels still follow the box.
        configOnline().vOffLine = chkOffLine_->isChecked();
    } catch (const DbError&) {
    }
    pRotulosPasta();
    fValidarConfiguracao();
}

// Fills the hidden Conexão tab with both connection sets and shows it; a DbError leaves the fields
// as they were but still shows the tab.
void Configuracoes::pMostrarConexao() {
    try {
        const ConfigBASEONLINE& c = configOnline();
        const QString hosts[2] = {c.vRemoteHost1, c.vRemoteHost2};
        const int portas[2] = {c.vRemotePort1, c.vRemotePort2};
        const QString urls[2] = {c.vURL1, c.vURL2};
        const QString usuarios[2] = {c.vUserName1, c.vUserName2};
        const QString senhas[2] = {c.vPassWord1, c.vPassWord2};
        for (int n = 0; n < 2; ++n) {
            conexao_[n][0]->setText(hosts[n]);
            conexao_[n][1]->setText(QString::number(portas[n]));
            conexao_[n][2]->setText(urls[n]);
            conexao_[n][3]->setText(usuarios[n]);
            // The password never reaches a widget: a set one shows as a fixed mask.
            conexao_[n][4]->setText(senhas[n].isEmpty() ? QString() : QStringLiteral("********"));
        }
    } catch (const DbError&) {
    }
    tab_->setTabVisible(2, true);
    tab_->setCurrentIndex(2);
}

void Configuracoes::pPedirModoPasta() {
    const std::optional<QString> resposta = perguntar("Informa a senha.");
    if (!resposta) return;
    // The box appears only when the answer matches the service code of today's date; an empty code
    // shows nothing, so a blank answer never matches.
    const QString codigo = fCodigoServico(agora().date(), ajustes().segredoServico);
    if (!codigo.isEmpty() && resposta->trimmed() == codigo) chkOffLine_->show();
}

void Configuracoes::keyPressEvent(QKeyEvent* e) {
    // Only Control, Shift and Alt are compared, so other modifier bits do not block the shortcuts,
    // while a held Alt does.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (e->key() == Qt::Key_A) {
            pMostrarConexao();
            return;
        }
        if (e->key() == Qt::Key_O) {
            // Once the folder mode box is visible, the shortcut asks nothing more.
            if (chkOffLine_->isHidden()) pPedirModoPasta();
            return;
        }
    }
    TelaBase::keyPressEvent(e);
}

bool Configuracoes::eventFilter(QObject* obj, QEvent* ev) {
    // Any press clears the tooltip; a right press is consumed here, so it changes marks and never
    // acts as a normal click.
    if (obj == tree_->viewport() && ev->type() == QEvent::MouseButtonPress) {
        tree_->setToolTip(QString());
        auto* m = static_cast<QMouseEvent*>(ev);
        if (m->button() == Qt::RightButton) {
            // A right click on empty space is consumed as well, with no mark changed.
            if (QTreeWidgetItem* item = tree_->itemAt(m->position().toPoint())) {
                tree_->setCurrentItem(item);
                pMarcarNo(item);
            }
            return true;
        }
    }
    // Entering a field selects its whole text.
    if (ev->type() == QEvent::FocusIn)
        if (auto* e = qobject_cast<QLineEdit*>(obj)) QTimer::singleShot(0, e, [e] { e->selectAll(); });
    return TelaBase::eventFilter(obj, ev);
}

// ---- saving -----------------------------------------------------------------------------------

void Configuracoes::botGravar_Click() {
    // Ignored while fields are filling, and validated again at click time rather than trusting the
    // button state.
    if (carregando_) return;
    if (!fValidarConfiguracao()) return;
    CursorEspera espera;
    // Each setting is sent as name=value text, with booleans as 1 or 0.
    auto par = [](const char* nome, const QString& valor) { return QString::fromLatin1(nome) + "=" + valor; };
    auto sim = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    GravacaoConfiguracao g;
    g.propriedades = {
        par("vPasta", txtPasta_->text()),
        par("vIntervalo", txtIntervalo_->text().trimmed()),
        par("vPeriodo", txtPeriodo_->text().trimmed()),
        par("vTempoEspera", txtTempoEspera_->text().trimmed()),
        par("vTipoHora", sim(cboTempo_->currentText().toUpper() == "HORA(S)")),
        par("vLocalBaseTarvo", txtLocalBancoTarvo_->text().trimmed()),
        par("vPassivoFTP", sim(chkFTPPassivo_->isChecked())),
        par("vIniciarAberto", sim(chkIniciarAberto_->isChecked())),
        par("vOffLine", sim(chkOffLine_->isChecked())),
    };
    // The list is the whole collection of units: those it does not show are switched off.
    g.somenteUnidadesListadas = true;
    for (int i = 0; i < lstUnidades_->count(); ++i) {
        const QListWidgetItem* item = lstUnidades_->item(i);
        // Unit entries are code=mark: a marked unit coded 12 gives 12=1.
        g.unidades << QString::number(item->data(Qt::UserRole).toInt()) + "=" +
                          sim(item->checkState() == Qt::Checked);
    }
    // Every tree node is sent, marked or not.
    for (const NoTransmissao& no : arvore_.nos()) g.codigos << no.codigo + "=" + sim(no.marcado);
    QString erro;
    // A value typed as "-" is the value itself, not a request to read standard input.
    if (fGravarConfiguracao(
            g, [] { return QStringLiteral("-"); }, erro) != 0) {
        // A nonzero result aborts with the message fGravarConfiguracao filled in; the window stays
        // open.
        mensagem(erro, Icone::Critico);
        return;
    }
    // The transport's copies of passive mode, wait time and folder follow the new values.
    servicos().pDefinirParametrosTransporte();
    // Marks the program configured, which done reads when deciding whether an invalid close ends
    // the program.
    motor().vConfigurado = true;
    accept();
}

void Configuracoes::done(int r) {
    // The cleanup runs only on the first call of done.
    if (!fechada_) {
        fechada_ = true;
        // Validity is judged on the fields as they stand, before pLiberarConfiguracoes drops the
        // in-memory changes.
        const bool valida = fValidarConfiguracao();
        // What was changed without saving (folder mode, the ERP path) must not stay in memory.
        pLiberarConfiguracoes();
        // The program ends only when the configuration is invalid and either it was never
        // configured or an initial load was received; otherwise an invalid close just closes the
        // window.
        const bool encerrar = !valida && (!motor().vConfigurado || opcoes_.cargaInicialRecebida);
        principal().pHabilitarFerramenta("mnuLogs", true);
        principal().pHabilitarFerramenta("mnuSobre", true);
        // Ends the ProtocoloTela created in the constructor before the program may be asked to
        // finish.
        protocolo_.reset();
        if (encerrar && opcoes_.finalizarPrograma) opcoes_.finalizarPrograma();
    }
    TelaBase::done(r);
}

// ---- report -----------------------------------------------------------------------------------

QString Configuracoes::fTextoRelatorio() const {
    DadosRelatorio d;
    d.intervalo = txtIntervalo_->text();
    d.tempo = cboTempo_->currentText();
    d.periodo = txtPeriodo_->text();
    d.espera = txtTempoEspera_->text();
    d.pasta = txtPasta_->text();
    d.baseTarvo = txtLocalBancoTarvo_->text();
    for (int i = 0; i < lstUnidades_->count(); ++i) {
        const QListWidgetItem* item = lstUnidades_->item(i);
        // Each report line is built by fEntradaListaUnidade from the entry's text and its stored
        // code, with its mark.
        d.unidades.push_back({fEntradaListaUnidade(item->text(), item->data(Qt::UserRole).toInt()),
                              item->checkState() == Qt::Checked});
    }
    d.passivo = chkFTPPassivo_->isChecked();
    d.iniciarAberto = chkIniciarAberto_->isChecked();
    // The report takes a copy of the tree with its current, unsaved marks.
    d.arvore = arvore_;
    return fTextoRelatorioConfiguracao(d);
}

QString Configuracoes::fArquivoRelatorio() const {
    int unidade = 0;
    try {
        // The unit stays 0 when the Tarvo database cannot be read.
        unidade = configTarvo().vUnidadeAtual;
    } catch (const DbError&) {
    }
    // In the program folder, never the current directory; a folder path gives the "Local" name.
    return pastas().vPastaSistema + fNomeArquivoRelatorio(txtPasta_->text(), unidade);
}

void Configuracoes::pGerarRelatorio(bool vImprimir) {
    const QString texto = fTextoRelatorio();
    // Printing and file problems are not the operator's concern here: the report is a courtesy.
    if (vImprimir) {
        if (imprimir) imprimir(texto);
        return;
    }
    const QString arquivo = fArquivoRelatorio();
    // The document is opened only when the file was written and an opener is set.
    if (pGravarArquivoTexto(arquivo, texto) && abrirDocumento) abrirDocumento(arquivo);
}

}  // namespace tarvo
