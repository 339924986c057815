/*
 * Principal is the frameless main window: a read-only history box fed by a VisaoHistorico, a strip
 * of three buttons, a tray icon and a single menu that opens from the tray or with F1. Each
 * program action arrives through the AcoesPrincipal callbacks, and a menu entry whose callback is
 * empty stays disabled or does nothing. State changes go through pAlterarStatus, which picks the
 * image and text; pAtualizarBandeja then pushes them to the title, the window icon, the tray and
 * the check marks of the two connection entries. Closing only hides the window unless finalizando_
 * is set, and resizeEvent clamps the geometry before dispor lays out the children.
 */
#include "ui/janela_principal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>

#include "common/arquivos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/prompt.h"
#include "common/protocolo_tela.h"
#include "ui/icones.h"
#include "ui/mensagem.h"
#include "ui/sobre.h"
#include "ui/tema.h"
#include "ui/visao_historico.h"

namespace tarvo {

namespace {

const char* const kAguarde = "Aguarde o fim do Processamento!";
constexpr int kMargem = 9;       // 135 twips: history box and button strip from the edges
constexpr int kAbaixoTopo = 8;   // 120 twips below the caption area
constexpr int kFolgaBaixo = 47;  // 705 twips: what the history leaves below itself

// The usable area, excluding panels. It takes the window's screen, then the primary screen, then a
// fixed 1024x768.
QRect areaTrabalho(const QWidget* w) {
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Same fallbacks as areaTrabalho, but returns the whole screen, panels included.
QRect telaInteira(const QWidget* w) {
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// The title is capped at 63 characters; a 70-character result loses its last 7.
QString fCaptionJanela(const QString& textoStatus) {
    return (kTituloPrograma + " - " + textoStatus).left(63);
}

// Sizes only grow, and only when at or below the minimum. With area (0,0,1920,1040), screen
// (0,0,1920,1080) and minimum height H, the top becomes 1040 - H; that bottom (1040) is within the
// screen, so it stays. If the area's bottom were past 1080, the top would be 1080 - H - 40. A
// minimum width puts the right edge 1 px inside the area's right edge.
QRect fGeometriaAjustada(const QRect& janela, const QRect& area, const QRect& tela) {
    QRect r = janela;
    if (r.height() <= Principal::kAlturaMinima) {
        r.setHeight(Principal::kAlturaMinima);
        int topo = area.y() + area.height() - r.height();
        // Below the screen (a work area taller than the screen): 40 px above its bottom.
        if (topo + r.height() > tela.y() + tela.height()) topo = tela.y() + tela.height() - r.height() - 40;
        r.moveTop(topo);
    }
    if (r.width() <= Principal::kLarguraMinima) {
        r.setWidth(Principal::kLarguraMinima);
        r.moveLeft(area.x() + area.width() - r.width() - 1);
    }
    return r;
}

// Delegates to the main constructor with the Historico that historico() returns.
Principal::Principal(AcoesPrincipal acoes, QWidget* parent)
    : Principal(std::move(acoes), historico(), parent) {}

Principal::Principal(AcoesPrincipal acoes, Historico& hist, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      acoes_(std::move(acoes)),
      historico_(hist),
      txtHistorico_(new QPlainTextEdit(this)),
      picBotoes_(new QWidget(this)),
      botCopiar_(new QPushButton("&Copiar", picBotoes_)),
      botExecutar_(new QPushButton("&Executar", picBotoes_)),
      botImprimir_(new QPushButton("Im&primir", picBotoes_)),
      bandeja_(new QSystemTrayIcon(this)),
      verificarBandeja_(new QTimer(this)),
      mnuArquivos_(new QMenu(this)),
      mnuTransferencias_(nullptr),
      mensagem_(std::make_unique<Mensagem>()) {
    setObjectName("Principal");
    txtHistorico_->setObjectName("txtHistorico");
    txtHistorico_->setReadOnly(true);
    txtHistorico_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtHistorico_->setFont(QFont("Liberation Mono", 9));
    picBotoes_->setObjectName("picBotoes");
    botCopiar_->setObjectName("botCopiar");
    botExecutar_->setObjectName("botExecutar");
    botImprimir_->setObjectName("botImprimir");
    // Buttons are 81x25 with 6 px between them; x ends at 3 x 87 = 261, and removing the last gap
    // gives a 255 px strip.
    int x = 0;
    for (QPushButton* b : {botCopiar_, botExecutar_, botImprimir_}) {
        b->setGeometry(x, 0, 81, 25);
        // No button takes Enter as a default; eventFilter handles Enter itself.
        b->setAutoDefault(false);
        x += 81 + 6;
    }
    picBotoes_->setFixedSize(x - 6, 25);
    connect(botCopiar_, &QPushButton::clicked, this, &Principal::botCopiar_Click);
    connect(botImprimir_, &QPushButton::clicked, this, &Principal::botImprimir_Click);
    connect(botExecutar_, &QPushButton::clicked, this, [this] {
        if (acoes_.executar) acoes_.executar();
    });

    // Keys are previewed by the window whichever control has the focus.
    for (QWidget* w :
         std::initializer_list<QWidget*>{this, txtHistorico_, botCopiar_, botExecutar_, botImprimir_})
        w->installEventFilter(this);

    // The window owns this raw pointer; the destructor deletes it before the text box is
    // destroyed.
    visao_ = new VisaoHistorico(historico_, txtHistorico_);

    // Closing the message turns the cycle timer back on and re-enables the three buttons.
    mensagem_->aoFinalizar = [this] {
        if (acoes_.finalizarPrograma) acoes_.finalizarPrograma();
    };
    mensagem_->aoFechar = [this] {
        timer(true);
        pHabilitarBotoes(true);
    };

    // The menu must exist before pAtualizarBandeja runs below, because pMarcarAtivacao looks up
    // mnuAtivar and mnuDesligar.
    montarMenu();
    connect(bandeja_, &QSystemTrayIcon::activated, this, &Principal::pAtivacaoBandeja);
    // A tray host can appear after start-up (a desktop that starts its panel late).
    verificarBandeja_->setInterval(5000);
    // Checks every 5 s for the window's whole life; it does nothing once the icon is shown or
    // while ending.
    connect(verificarBandeja_, &QTimer::timeout, this, [this] {
        if (!finalizando_ && !bandeja_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable())
            pCriarIconeBandeja();
    });
    verificarBandeja_->start();

    resize(640, 300);
    tema_ = new ClassTema(this, true, true, true);
    pAtualizarBandeja();
    dispor();
}

Principal::~Principal() {
    pRemoverIconeBandeja();
    delete visao_;  // stops observing the history before the view goes
    visao_ = nullptr;
}

// ---- state ------------------------------------------------------------------------------------

void Principal::pAlterarStatus(int vStatus, const QString& vComplemento) {
    // The tag stays "Habilitado" except for the deactivated state.
    tag_ = "Habilitado";
    // Any non-blank complement shows the processing image, whatever vStatus is.
    if (!vComplemento.trimmed().isEmpty()) {
        imagem_ = "imgProc";
        texto_ = fTextoStatus(vStatus, vComplemento);
    } else {
        static const char* const imagens[] = {"imgON", "imgPEND", "imgOFF", "imgX"};
        // vStatus indexes imagens directly, so the four status constants must map in order to its
        // four entries. A value outside the range leaves the image and text unchanged, but the
        // tray is still refreshed.
        if (vStatus >= kConexaoAtiva && vStatus <= kSemConexao) {
            imagem_ = imagens[vStatus];
            texto_ = fTextoStatus(vStatus, QString());
            if (vStatus == kConexaoDesativada) {
                tag_ = "Desabilitado";
                // Switching the connection off also resets the counter through the callback.
                if (acoes_.zerarContador) acoes_.zerarContador();
            }
        }
    }
    pAtualizarBandeja();
}

// The current state is read back from the text on display; no separate status value is kept.
int Principal::fStatusAtual() const {
    return fStatusDoTexto(texto_);
}

void Principal::pMarcarAtivacao() {
    // The two check marks are exclusive, and both are derived from whether the text contains
    // "Desativada".
    const bool desativada = texto_.contains("Desativada");
    ferramenta("mnuAtivar")->setChecked(!desativada);
    ferramenta("mnuDesligar")->setChecked(desativada);
}

void Principal::pAtualizarBandeja() {
    pMarcarAtivacao();
    const QString caption = fCaptionJanela(texto_);
    setWindowTitle(caption);
    setWindowIcon(fIcone(imagem_));
    // Shows the tray icon again if it was hidden, and turns the timer on as a side effect.
    pCriarIconeBandeja();
    bandeja_->setIcon(fIcone(imagem_));
    bandeja_->setToolTip(caption);
}

void Principal::pCriarIconeBandeja() {
    // The icon and tooltip are set before show so it never appears blank; it is not shown while
    // ending or when no tray host exists.
    if (!bandeja_->isVisible()) {
        bandeja_->setIcon(fIcone(imagem_));
        bandeja_->setToolTip(fCaptionJanela(texto_));
        if (!finalizando_ && QSystemTrayIcon::isSystemTrayAvailable()) bandeja_->show();
    }
    timer(true);
}

void Principal::pRemoverIconeBandeja() {
    bandeja_->hide();
}

// ---- menus ------------------------------------------------------------------------------------

void Principal::montarMenu() {
    mnuArquivos_->setObjectName("mnuArquivos");
    // Each action is owned by its menu. Its object name lets ferramenta find it, and findChild
    // searches recursively, so actions of the Transferências submenu are found through
    // mnuArquivos_ too.
    auto ferramentaNova = [this](QMenu* menu, const char* nome, const char* caption) {
        auto* a = new QAction(QString::fromUtf8(caption), menu);
        a->setObjectName(nome);
        menu->addAction(a);
        return a;
    };
    // The callback is copied when the menu is built; an empty one makes the entry's click do
    // nothing.
    auto tela = [this](const std::function<void()>& f) {
        return [this, f] {
            if (f) f();
        };
    };

    mnuTransferencias_ = new QMenu("Transferências", mnuArquivos_);
    mnuTransferencias_->setObjectName("mnuTransferencias");
    // The submenu's own action gets the same name, and ferramenta maps that name to menuAction
    // explicitly.
    mnuTransferencias_->menuAction()->setObjectName("mnuTransferencias");
    mnuArquivos_->addMenu(mnuTransferencias_);
    connect(ferramentaNova(mnuTransferencias_, "mnuAbrirTransferencias", "Abrir Transferências"),
            &QAction::triggered, this, &Principal::mnuTransferencias_Click);
    mnuArquivos_->addSeparator();
    connect(ferramentaNova(mnuArquivos_, "mnuConfiguracoes", "Configurações"), &QAction::triggered, this,
            tela(acoes_.configuracoes));
    connect(ferramentaNova(mnuArquivos_, "mnuLogs", "Logs de Atividades"), &QAction::triggered, this,
            tela(acoes_.logs));
    connect(ferramentaNova(mnuArquivos_, "mnuLogsPedidos", "Logs de Pedidos"), &QAction::triggered, this,
            tela(acoes_.logsPedidos));
    mnuArquivos_->addSeparator();
    connect(ferramentaNova(mnuArquivos_, "mnuEnviarManualmente", "Enviar Manualmente"), &QAction::triggered,
            this, tela(acoes_.enviarManualmente));
    connect(ferramentaNova(mnuArquivos_, "mnuReceberManualmente", "Receber Manualmente"), &QAction::triggered,
            this, tela(acoes_.receberManualmente));
    connect(ferramentaNova(mnuArquivos_, "mnuCarregamentoInicial", "Carregamento Inicial"),
            &QAction::triggered, this, tela(acoes_.carregamentoInicial));
    mnuArquivos_->addSeparator();
    connect(ferramentaNova(mnuArquivos_, "mnuVisualizar", "Visualizar Execução"), &QAction::triggered, this,
            &Principal::pMostrarJanela);
    // Checkable entries toggle their mark before the slot runs, which is why mnuDesligar_Click has
    // to restore it when it refuses.
    QAction* ativar = ferramentaNova(mnuArquivos_, "mnuAtivar", "Ativar Conexão");
    ativar->setCheckable(true);
    connect(ativar, &QAction::triggered, this, &Principal::mnuAtivar_Click);
    QAction* desligar = ferramentaNova(mnuArquivos_, "mnuDesligar", "Desativar Conexão");
    desligar->setCheckable(true);
    connect(desligar, &QAction::triggered, this, &Principal::mnuDesligar_Click);
    mnuArquivos_->addSeparator();
    connect(ferramentaNova(mnuArquivos_, "mnuAtualizar", "Atualizar via Web"), &QAction::triggered, this,
            &Principal::mnuAtualizar_Click);
    connect(ferramentaNova(mnuArquivos_, "mnuSobre", "Sobre"), &QAction::triggered, this,
            &Principal::mnuSobre_Click);
    mnuArquivos_->addSeparator();
    connect(ferramentaNova(mnuArquivos_, "mnuSair", "Sair"), &QAction::triggered, this,
            &Principal::mnuSair_Click);

    // The logs screens do not take part in pHabilitarMenus; they only wait for their screen.
    ferramenta("mnuLogs")->setEnabled(bool(acoes_.logs));
    ferramenta("mnuLogsPedidos")->setEnabled(bool(acoes_.logsPedidos));
    pHabilitarMenus(true);
}

QAction* Principal::ferramenta(const QString& nome) const {
    if (nome == "mnuTransferencias") return mnuTransferencias_->menuAction();
    return mnuArquivos_->findChild<QAction*>(nome);
}

void Principal::pHabilitarMenus(bool vHabilitar) {
    // An entry whose screen is not in this program yet stays off.
    const std::pair<const char*, bool> ferramentas[] = {
        {"mnuTransferencias", bool(acoes_.transferencias)},
        {"mnuConfiguracoes", bool(acoes_.configuracoes)},
        {"mnuDesligar", true},
        {"mnuAtivar", true},
        {"mnuAtualizar", true},
        {"mnuEnviarManualmente", bool(acoes_.enviarManualmente)},
        {"mnuReceberManualmente", bool(acoes_.receberManualmente)},
        {"mnuVisualizar", true},
        {"mnuCarregamentoInicial", bool(acoes_.carregamentoInicial)},
    };
    // An entry is enabled only when enabling is requested and its callback is available.
    for (const auto& [nome, disponivel] : ferramentas) ferramenta(nome)->setEnabled(vHabilitar && disponivel);

    // Carregamento Inicial is shown only on a concentrator, and Logs de Pedidos only elsewhere.
    const bool concentrador = acoes_.ehConcentrador && acoes_.ehConcentrador();
    ferramenta("mnuCarregamentoInicial")->setVisible(concentrador);
    ferramenta("mnuLogsPedidos")->setVisible(!concentrador);
    // Transferências is shown when either of the two transmission codes is marked; without the
    // callback it stays hidden.
    const bool transferencias = acoes_.transmissaoMarcada && (acoes_.transmissaoMarcada("01030000") ||
                                                              acoes_.transmissaoMarcada("02030000"));
    ferramenta("mnuTransferencias")->setVisible(transferencias);
}

void Principal::pHabilitarFerramenta(const QString& vNome, bool vHabilitar) {
    // The logs entries stay off while their screen is not in this program.
    const bool disponivel = vNome == "mnuLogs" ? bool(acoes_.logs) : true;
    // An unknown name makes findChild return null, and nothing happens.
    if (QAction* a = ferramenta(vNome)) a->setEnabled(vHabilitar && disponivel);
}

void Principal::pHabilitarBotoes(bool vHabilitar) {
    for (QPushButton* b : {botCopiar_, botExecutar_, botImprimir_}) b->setEnabled(vHabilitar);
}

bool Principal::transmitindo() const {
    return acoes_.transmitindo && acoes_.transmitindo();
}

void Principal::avisoProcessamento() {
    prompt().mensagem(kAguarde, Botoes::Ok, Icone::Exclamacao, kTituloPrograma);
}

void Principal::timer(bool ligado) {
    if (acoes_.habilitarTimer) acoes_.habilitarTimer(ligado);
}

bool Principal::pAbrirMenu(const QPoint& pos) {
    // No menu opens during a transmission; the caller learns this from the false result.
    if (transmitindo()) return false;
    // No tick runs while an entry is being chosen.
    timer(false);
    mnuArquivos_->exec(pos);
    timer(true);
    return true;
}

bool Principal::pMostrarMenuF1() {
    const QRect tela = telaInteira(this);
    const QRect area = areaTrabalho(this);
    const QSize menu = mnuArquivos_->sizeHint();
    // Places the menu at the bottom-right: with a 1920 px wide screen and a 200 px wide menu, x is
    // 1710, and its bottom is 10 px above the bottom of the work area.
    const QPoint pos(tela.x() + tela.width() - 10 - menu.width(),
                     area.y() + area.height() - menu.height() - 10);
    return pAbrirMenu(pos);
}

void Principal::pAtivacaoBandeja(QSystemTrayIcon::ActivationReason motivo) {
    // Right click opens the menu at the cursor, double click shows the window, and other
    // activations are ignored.
    if (motivo == QSystemTrayIcon::Context)
        pAbrirMenu(QCursor::pos());
    else if (motivo == QSystemTrayIcon::DoubleClick)
        pMostrarJanela();
}

void Principal::mnuTransferencias_Click() {
    if (transmitindo()) {
        avisoProcessamento();
        return;
    }
    if (acoes_.transferencias) acoes_.transferencias();
}

void Principal::mnuDesligar_Click() {
    if (transmitindo()) {
        avisoProcessamento();
        pMarcarAtivacao();  // the click toggled the check mark; put it back
        return;
    }
    // Switching off twice must not make "Desativada" the state to come back to.
    if (fStatusAtual() != kConexaoDesativada) statusSalvo_ = fStatusAtual();
    if (acoes_.liberarConfiguracoes) acoes_.liberarConfiguracoes();
    pAlterarStatus(kConexaoDesativada);
}

void Principal::mnuAtivar_Click() {
    // Already on: keep what is shown (a pending or running state is not "the saved one").
    pAlterarStatus(fStatusAtual() == kConexaoDesativada ? statusSalvo_ : fStatusAtual());
    if (acoes_.atualizarVersaoTarvo) acoes_.atualizarVersaoTarvo();
}

void Principal::mnuAtualizar_Click() {
    if (transmitindo()) {
        avisoProcessamento();
        return;
    }
    // The updater is searched for in the system folder, and nothing is started unless it is an
    // existing regular file.
    const QString programa = fLocalizarArquivo(pastas().vPastaSistema, "atualiza");
    if (!QFileInfo(programa).isFile() || !fExisteArquivo(programa)) {
        prompt().mensagem("Arquivo ATUALIZA.EXE não encontrado na pasta do On-line.", Botoes::Ok,
                          Icone::Exclamacao, kTituloPrograma);
        return;
    }
    prompt().cursorEspera(true);
    const QString servidor = acoes_.versaoServidor ? acoes_.versaoServidor() : QString();
    const QVersionNumber versao = acoes_.versaoPrograma ? acoes_.versaoPrograma() : fVersaoCompilada();
    // One argument: "Online" followed by the text from fParametroAtualizador, built from the
    // server version and the program's major version.
    const QStringList argumentos{"Online" + fParametroAtualizador(servidor, versao.majorVersion())};
    const QString absoluto = QFileInfo(programa).absoluteFilePath();
    const QString pasta = QFileInfo(programa).absolutePath();
    // iniciarProcesso can replace the detached start; either way the updater runs in its own
    // folder.
    const bool iniciado = acoes_.iniciarProcesso ? acoes_.iniciarProcesso(absoluto, argumentos, pasta)
                                                 : QProcess::startDetached(absoluto, argumentos, pasta);
    prompt().cursorEspera(false);
    // Ending without an updater running would leave the unit without the module.
    if (!iniciado) {
        prompt().mensagem("Não foi possível iniciar o ATUALIZA.EXE.", Botoes::Ok, Icone::Critico,
                          kTituloPrograma);
        return;
    }
    if (acoes_.finalizarPrograma) acoes_.finalizarPrograma();
}

QString Principal::textoSobre() const {
    const QVersionNumber versao = acoes_.versaoPrograma ? acoes_.versaoPrograma() : fVersaoCompilada();
    return fTextoSobre(kTituloPrograma, versao, pastas().vPastaSistema,
                       acoes_.localBaseTarvo ? acoes_.localBaseTarvo() : QString());
}

void Principal::mnuSobre_Click() {
    // The screen protocol is held for as long as the modal dialog runs and is released when the
    // function returns.
    ProtocoloTela protocolo;
    Sobre sobre(textoSobre());
    sobre.exec();
}

void Principal::mnuSair_Click() {
    if (acoes_.finalizarPrograma) acoes_.finalizarPrograma();
}

// ---- message window ---------------------------------------------------------------------------

void Principal::pMostrarMensagem(const QString& vCaption, const QString& vMensagem, const QString& vIcone,
                                 bool vFinalizar, bool vNaoModal, bool vTimer, int vTempoTimer) {
    mensagem_->pMostrarMensagem(vCaption, vMensagem, vIcone, vFinalizar, vNaoModal, vTimer, vTempoTimer);
}

void Principal::pFecharMensagem() {
    mensagem_->pFecharSemConsequencias();
}

// ---- window -----------------------------------------------------------------------------------

void Principal::pMostrarJanela() {
    const QRect tela = telaInteira(this);
    const QRect area = areaTrabalho(this);
    // showNormal restores a minimised window first, so the move below applies to its normal
    // geometry.
    showNormal();
    // The right edge sits 1 px inside the screen's right edge, and the bottom sits on the bottom
    // of the work area.
    move(tela.x() + tela.width() - width() - 1, area.y() + area.height() - height());
    show();
    txtHistorico_->setFocus();
    // Raising and activating bring the window in front when it was already visible behind others.
    raise();
    activateWindow();
}

void Principal::esconder() {
    // Without a tray the window is the only way back in: it goes to the task bar instead.
    if (bandeja_->isVisible())
        hide();
    else
        showMinimized();
}

void Principal::closeEvent(QCloseEvent* e) {
    if (finalizando_) {
        e->accept();
        return;
    }
    // An ordinary close, including Escape, only hides the window and keeps the program running.
    e->ignore();
    esconder();
}

void Principal::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // setGeometry causes another resizeEvent; ajustando_ stops that from adjusting again. A
    // minimised window is skipped so its iconic size is not enlarged.
    if (!ajustando_ && !isMinimized()) {
        const QRect ajustada = fGeometriaAjustada(geometry(), areaTrabalho(this), telaInteira(this));
        if (ajustada != geometry()) {
            ajustando_ = true;
            setGeometry(ajustada);
            ajustando_ = false;
        }
    }
    dispor();
}

void Principal::dispor() {
    const int w = width(), h = height();
    const int topo = ClassTema::kTop + kAbaixoTopo;
    // qMax keeps sizes from going negative on tiny windows. At 640x300 the strip lands at (640 - 9
    // - 255, 300 - 9 - 25) = (376, 266).
    txtHistorico_->setGeometry(kMargem, topo, qMax(0, w - 2 * kMargem),
                               qMax(0, h - kFolgaBaixo - ClassTema::kTop));
    picBotoes_->move(w - kMargem - picBotoes_->width(), h - kMargem - picBotoes_->height());
}

bool Principal::eventFilter(QObject* obj, QEvent* ev) {
    // F1 acts on release; the filter is on every child, so it works whichever control has the
    // focus.
    if (ev->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(ev)->key() == Qt::Key_F1) {
        pMostrarMenuF1();
        return true;
    }
    if (ev->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(ev)->key();
        if (tecla == Qt::Key_Escape) {
            close();
            return true;
        }
        // Enter clicks the focused button; on any other control it moves the focus to the next
        // one.
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            if (auto* b = qobject_cast<QPushButton*>(obj)) {
                b->click();
            } else {
                focusNextChild();
            }
            return true;
        }
    }
    return QWidget::eventFilter(obj, ev);
}

// ---- buttons ----------------------------------------------------------------------------------

void Principal::botCopiar_Click() {
    const QString texto = txtHistorico_->toPlainText();
    // Blank history: nothing is copied. Otherwise the clipboard is cleared before the new text is
    // set.
    if (texto.trimmed().isEmpty()) return;
    QClipboard* c = QGuiApplication::clipboard();
    c->clear();
    c->setText(texto);
}

void Principal::botImprimir_Click() {
    const QString texto = txtHistorico_->toPlainText();
    if (texto.trimmed().isEmpty()) return;
    // Printing problems are not the operator's concern here: no printer, nothing printed.
    if (QPrinterInfo::defaultPrinter().isNull()) return;
    QPrinter impressora(QPrinterInfo::defaultPrinter());
    impressora.setDocName(kTituloPrograma);
    QTextDocument documento;
    // The printout uses the history box's font, so columns line up as they do on screen.
    documento.setDefaultFont(txtHistorico_->font());
    documento.setPlainText(texto);
    documento.print(&impressora);
}

}  // namespace tarvo
