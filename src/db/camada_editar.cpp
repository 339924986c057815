// The record editor of Camada_BaseDados: field/value pairs are queued, then written as one INSERT or
// UPDATE; rows of the seven counter tables are then renumbered from a temporary negative code to a
// code unique across the network (the identity followed by the unit).
//
// How a queued pair reaches the statement. The statement text keeps its documented form
// ("INSERT INTO t (f1, f2) VALUES (v1, v2)", comValor holding each value as SQL text, which is what
// messages show), but every plain value (text, number, date, boolean, binary) is bound to a "?"
// instead of being spliced, so a received value such as D'ÁVILA or "1); DROP TABLE X" can never
// change what the statement does. Only what the calling code itself writes as an expression
// (NULL, "SALDO + 1", a column name) is spliced, and only when it has the shape of one.
//
// Queue entries: tipo >= 0 with a valid `valor` is bound; tipo >= 0 with an invalid `valor` is
// spliced as comValor; tipo == -1 marks a value that is not of its declared kind, which fails the
// next INSERT/UPDATE with error 13 instead of writing anything.

#include "db/camada_basedados.h"
#include "db/camada_valores.h"

#include "common/datas.h"
#include "common/eventos.h"
#include "common/money.h"
#include "common/prompt.h"
#include "common/relogio.h"
#include "common/vb.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace tarvo {

namespace {

constexpr int kTipoInvalido = -1;
constexpr int kServidor = 1;

// The seven counter tables: identity read, code rewritten, change mark set.
struct TabelaContador {
    const char* tabela;
    const char* identidade;
    const char* campoCodigo;
    const char* campoData;
    QString Camada_BaseDados::*pendente;
};

const TabelaContador kContadores[] = {
    {"TABELA_FLUXO", "CODIGO", "CODIGO_FLUXO", "DATA_INCLUSAO", &Camada_BaseDados::CodigoFluxoTemp},
    {"TABELA_MOV", "CONTADOR", "CODIGO_CONTADOR", "DATA_INCLUSAO", &Camada_BaseDados::CodigoMovTemp},
    {"TABELA_MOV_BANCARIA", "CODIGO", "CODIGO_MOV_BANCARIA", "DATA_INCLUSAO",
     &Camada_BaseDados::CodigoMovBancariaTemp},
    {"TABELA_CHEQUE", "CONTADOR", "CODIGO", "DATA_INCLUSAO", &Camada_BaseDados::CodigoChequeTemp},
    {"TABELA_CREDITOS", "CODIGO", "CODIGO_CONTADOR", "DATA_ATUALIZADO", &Camada_BaseDados::CodigoCreditoTemp},
    {"TABELA_USO_SENHA", "CONTADOR", "CODIGO_CONTADOR", "DATA_INCLUSAO", &Camada_BaseDados::CodigoSenhaTemp},
    {"TABELA_USO_CUPONS", "CONTADOR", "CODIGO_CONTADOR", "DATA_ATUALIZADO",
     &Camada_BaseDados::CodigoCupomTemp},
};

const TabelaContador* contadorDaTabela(const QString& tabela) {
    const QString t = tabela.trimmed().toUpper();
    for (const auto& c : kContadores)
        if (t == QLatin1String(c.tabela)) return &c;
    return nullptr;
}

// What calling code may splice as an expression: names, numbers, arithmetic, brackets and
// complete quoted literals; never a statement separator or a comment.
bool ehExpressaoDeCodigo(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral(R"(^(?:[\w .,+\-*/()\[\]]|'(?:[^']|'')*')*$)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (texto.contains(QStringLiteral("--")) || texto.contains(QStringLiteral("/*"))) return false;
    return forma.match(texto).hasMatch();
}

// A number in text as a bindable value: a whole number stays whole ("0000152003" is 152003).
std::optional<QVariant> numeroParametro(const QString& texto) {
    const auto d = numeroDeTexto(texto);
    if (!d) return std::nullopt;
    bool ok = false;
    const qlonglong inteiro = texto.trimmed().toLongLong(&ok);
    return ok ? QVariant(inteiro) : QVariant(*d);
}

std::optional<bool> booleanoDeValor(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (valores::ehNumerico(v)) return v.toDouble() != 0;
    const QString t = v.toString().trimmed().toUpper();
    if (t == QLatin1String("TRUE") || t == QLatin1String("VERDADEIRO")) return true;
    if (t == QLatin1String("FALSE") || t == QLatin1String("FALSO")) return false;
    if (auto n = numeroParametro(t)) return n->toDouble() != 0;
    return std::nullopt;
}

QVariant dataParaParametro(double serial, bool comHora) {
    if (!comHora) return QVariant(dataDeSerial(std::trunc(serial)));
    return QVariant(dataHoraDeSerial(serial));
}

std::mt19937& gerador() {
    static std::mt19937 g{std::random_device{}()};
    return g;
}

const QString kOrigem = QStringLiteral("Camada_BaseDados");

void trocarCodigo(Camada_BaseDados& base, const TabelaContador& c);

// Reports an editor error as COMANDO_Executar reports a statement's: raised to the caller, or
// recorded in the error record and shown.
void reportarErroEditor(Camada_BaseDados& base, const DbError& e, bool vRotinaQueChamaTemTratamentoErro,
                        const QString& vSQL) {
    base.RegistrosAfetados = 0;
    if (vRotinaQueChamaTemTratamentoErro) throw e;
    base.Erro_Definir(e);
    base.Erro_Carregar();
    base.Erro_Tratar(true, e.origem, QString(), true, false, true, QStringLiteral(" SQL = ") + vSQL);
}

}  // namespace

// ---- queue ----

void Camada_BaseDados::EDITAR_Limpar() {
    EditarCampoValor.clear();
}

void Camada_BaseDados::EDITAR_CampoValor(const QString& vCampo, const QVariant& vValor, std::int32_t vTipo) {
    EditarCampoValor.append(montarPar(vCampo, vValor, vTipo, false));
}

QString Camada_BaseDados::textoDoPar(const Camada_BaseDados_Estrutura& par) const {
    if (!par.original.isValid()) return par.comValor;
    return montarPar(par.comCampo, par.original, par.tipo, true).comValor;
}

Camada_BaseDados_Estrutura Camada_BaseDados::montarPar(const QString& vCampo, const QVariant& vValor,
                                                       std::int32_t vTipo, bool vComTexto) const {
    Camada_BaseDados_Estrutura par;
    par.comCampo = vCampo;
    par.tipo = vTipo;
    const auto invalido = [&](const QString& texto) {
        par.tipo = kTipoInvalido;
        par.comValor = texto;
        par.valor = QVariant();
    };
    // A bound value: its text is written now only when asked for (building it for every value of
    // every record was a good part of an import's time, and only messages read it).
    const auto vinculado = [&](const QVariant& valor, const auto& textoSql) {
        par.valor = valor;
        if (vComTexto)
            par.comValor = textoSql();
        else
            par.original = vValor;
    };

    if (valores::ehNulo(vValor)) {
        par.comValor = QStringLiteral("NULL");
        return par;
    }
    // The value's own text, written when a branch needs it.
    std::optional<QString> textoGuardado;
    const auto texto = [&]() -> const QString& {
        if (!textoGuardado) textoGuardado = Trim(valores::textoDeValor(vValor));
        return *textoGuardado;
    };

    switch (vTipo) {
        case 0:
            vinculado(texto(), [&] { return Con_Texto(texto()); });
            break;
        case 1:
        case 6:
            if (vValor.typeId() == QMetaType::Bool || valores::ehNumerico(vValor) ||
                vValor.typeId() == QMetaType::QByteArray) {
                vinculado(vValor, [&] {
                    return vValor.typeId() == QMetaType::QByteArray ? QStringLiteral("?") : texto();
                });
            } else if (auto n = numeroParametro(texto())) {
                par.valor = *n;
                par.comValor = texto();
            } else if (ehExpressaoDeCodigo(texto())) {
                par.comValor = texto();  // written by the caller's code: spliced as is
            } else {
                invalido(texto());
            }
            break;
        case 2: {
            const QString& t = texto();
            const bool temOperador = std::any_of(t.cbegin(), t.cend(), [](QChar c) {
                return c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('*') ||
                       c == QLatin1Char('/');
            });
            std::optional<double> numero;
            if (valores::ehNumerico(vValor)) {
                numero = vValor.toDouble();
                if (!temOperador) numero = Money::deDouble(*numero).paraDouble();
            } else if (!temOperador) {
                if (auto m = Money::deTexto(valores::normalizarDecimal(t))) numero = m->paraDouble();
            } else if (auto n = numeroParametro(t)) {
                numero = n->toDouble();
            }
            if (numero) {
                const double d = *numero;
                vinculado(d, [&] { return Con_Valor(d, false); });
            } else if (temOperador && ehExpressaoDeCodigo(t)) {
                const QString expressao = valores::normalizarDecimal(t);
                par.comValor =
                    TipoBancoDados == kServidor ? QLatin1Char('(') + expressao + QLatin1Char(')') : expressao;
            } else {
                invalido(t);
            }
            break;
        }
        case 3:
        case 4: {
            const auto serial = valores::serialDeValor(vValor);
            if (!serial) {
                invalido(texto());
                break;
            }
            // A time alone (date part zero) keeps its time: written as a date it would become 30/12/1899.
            const bool comHora = vTipo == 4 || (std::trunc(*serial) == 0 && *serial != 0);
            const double s = *serial;
            vinculado(dataParaParametro(s, comHora),
                      [&] { return Con_DataHora(s, comHora, true, true, false); });
            break;
        }
        case 5:
            if (auto b = booleanoDeValor(vValor)) {
                const bool v = *b;
                vinculado(v, [&] { return Con_Boolean(v); });
            } else {
                invalido(texto());
            }
            break;
        default:
            par.comValor = QString();  // unknown kinds write an empty text, as documented
            break;
    }
    return par;
}

// ---- statements ----

namespace {

struct Comando {
    QString texto;      // the documented form, with the values as SQL text (only for a message)
    QString executado;  // the same with "?" for the bound values
    deskdb::Parametros parametros;
    std::optional<QString> valorInvalido;  // the first value that is not of its kind
};

void acrescentar(Comando& c, const Camada_BaseDados_Estrutura& par, QString& executado) {
    if (par.tipo == kTipoInvalido) {
        if (!c.valorInvalido) c.valorInvalido = par.comCampo + QStringLiteral(" = ") + par.comValor;
        executado += QStringLiteral("NULL");
    } else if (par.valor.isValid()) {
        executado += QLatin1Char('?');
        c.parametros.append(par.valor);
    } else {
        executado += par.comValor;
    }
}

}  // namespace

void Camada_BaseDados::EDITAR_Executar_INSERT(const QString& vTabela, bool vRotinaQueChamaTemTratamentoErro,
                                              bool vCopiandoRegistro, bool bInsert_Key_Unidade_Negocio) {
    Comando c;
    c.parametros.reserve(EditarCampoValor.size());
    QString campos, valoresExecutados;
    for (int i = 0; i < EditarCampoValor.size(); ++i) {
        const auto& par = EditarCampoValor[i];
        if (i > 0) {
            campos += QStringLiteral(", ");
            valoresExecutados += QStringLiteral(", ");
        }
        campos += par.comCampo;
        acrescentar(c, par, valoresExecutados);
    }
    const QString inicio = QStringLiteral("INSERT INTO ") + vTabela + QStringLiteral(" (") + campos +
                           QStringLiteral(") VALUES (");
    c.executado = inicio + valoresExecutados + QLatin1Char(')');
    // The documented form is written only for the message of a value that is not of its kind.
    if (c.valorInvalido) {
        QStringList valores;
        for (const auto& par : EditarCampoValor) valores << textoDoPar(par);
        c.texto = inicio + valores.join(QStringLiteral(", ")) + QLatin1Char(')');
    }

    // Explicit values of identity columns need the server's permission for the statement.
    if (TipoBancoDados == kServidor &&
        (bInsert_Key_Unidade_Negocio || vTabela.trimmed().toUpper() == QLatin1String("TABELA_OPER"))) {
        const QString liga = QStringLiteral("SET IDENTITY_INSERT ") + vTabela + QStringLiteral(" ON\r\n");
        const QString desliga = QStringLiteral("\r\nSET IDENTITY_INSERT ") + vTabela + QStringLiteral(" OFF");
        if (c.valorInvalido) c.texto = liga + c.texto + desliga;
        c.executado = liga + c.executado + desliga;
    }
    EDITAR_Limpar();

    if (c.valorInvalido) {
        DbError e = valores::tipoIncompativel(kOrigem + QStringLiteral(".EDITAR_Executar_INSERT"));
        e.descricao += QStringLiteral(" (") + *c.valorInvalido + QLatin1Char(')');
        reportarErroEditor(*this, e, vRotinaQueChamaTemTratamentoErro, c.texto);
        return;
    }

    RegistrosAfetados = 0;
    COMANDO_Executar(c.executado, c.parametros, vRotinaQueChamaTemTratamentoErro, false, true, 270);

    // A failed INSERT leaves nothing to renumber; renumbering anyway would clear its error and
    // make the failure read as success.
    if (vCopiandoRegistro || ErroNumero != 0 || RegistrosAfetados <= 0) return;
    if (const auto* contador = contadorDaTabela(vTabela)) trocarCodigo(*this, *contador);
}

void Camada_BaseDados::EDITAR_Executar_UPDATE(const QString& vTabela, const QString& vWhere,
                                              bool vRotinaQueChamaTemTratamentoErro, bool vRodarComoAccess,
                                              std::int16_t vTimeOut) {
    EDITAR_Executar_UPDATE(vTabela, vWhere, deskdb::Parametros{}, vRotinaQueChamaTemTratamentoErro,
                           vRodarComoAccess, vTimeOut);
}

void Camada_BaseDados::EDITAR_Executar_UPDATE(const QString& vTabela, const QString& vWhere,
                                              const deskdb::Parametros& vParametrosWhere,
                                              bool vRotinaQueChamaTemTratamentoErro, bool vRodarComoAccess,
                                              std::int16_t vTimeOut) {
    const QString tabela = vTabela.trimmed().toUpper();
    if (vWhere.trimmed().isEmpty() && tabela != QLatin1String("TABELA_NF") &&
        tabela != QLatin1String("TABELA_CONFIG")) {
        const QString aviso =
            QStringLiteral("Erro catastrófico: UPDATE SEM TABELA!\r\nO comando não foi executado!");
        prompt().mensagem(aviso, Botoes::Ok, Icone::Critico, QStringLiteral("ATENÇÃO!"));
        // The refused pairs must not leak into the next statement of this object, and the caller
        // must see that nothing was written.
        EDITAR_Limpar();
        RegistrosAfetados = 0;
        DbError e(erro::OperacaoNaoPermitida, aviso, kOrigem + QStringLiteral(".EDITAR_Executar_UPDATE"));
        if (vRotinaQueChamaTemTratamentoErro) throw e;
        ErroNumero = e.numero;
        ErroDescricao = e.descricao;
        return;
    }

    Comando c;
    c.parametros.reserve(EditarCampoValor.size() + vParametrosWhere.size());
    const QString inicio = QStringLiteral("UPDATE ") + vTabela + QStringLiteral(" SET ");
    const QString filtro = vWhere.trimmed().isEmpty() ? QString() : QStringLiteral(" WHERE ") + vWhere;
    c.executado = inicio;
    for (int i = 0; i < EditarCampoValor.size(); ++i) {
        const auto& par = EditarCampoValor[i];
        if (i > 0) c.executado += QStringLiteral(", ");
        c.executado += par.comCampo;
        c.executado += QStringLiteral(" = ");
        acrescentar(c, par, c.executado);
    }
    c.executado += filtro;
    // The documented form is written only for the message of a value that is not of its kind.
    if (c.valorInvalido) {
        QStringList atribuicoes;
        for (const auto& par : EditarCampoValor)
            atribuicoes << par.comCampo + QStringLiteral(" = ") + textoDoPar(par);
        c.texto = inicio + atribuicoes.join(QStringLiteral(", ")) + filtro;
    }
    EDITAR_Limpar();

    if (c.valorInvalido) {
        DbError e = valores::tipoIncompativel(kOrigem + QStringLiteral(".EDITAR_Executar_UPDATE"));
        e.descricao += QStringLiteral(" (") + *c.valorInvalido + QLatin1Char(')');
        reportarErroEditor(*this, e, vRotinaQueChamaTemTratamentoErro, c.texto);
        return;
    }
    // The key's values follow the assignments' in the order of their "?".
    c.parametros += vParametrosWhere;
    COMANDO_Executar(c.executado, c.parametros, vRotinaQueChamaTemTratamentoErro, vRodarComoAccess, true,
                     vTimeOut);
}

// ---- copying a received row ----

namespace {

// What the copier does with a source column.
constexpr char kCopiar = 0;
constexpr char kNaoCopiar = 1;  // not in the destination, or restricted
constexpr char kZerar = 2;      // restricted and not null: written as 0

// The marks of a layout's columns (the names, and whether the destination has each) for a pair of
// lists. Matching every column name against the lists for every record was most of the copier's
// time; an importer copies thousands of records of one layout while alternating between a few pairs
// of lists, so the marks of the last pairs are kept. They depend on nothing but their key.
struct MarcasCopia {
    QString tabela;
    QStringList origem;
    std::vector<char> presentes;
    QString restricoes, naoNulos;
    std::vector<char> porColuna;
};

const std::vector<char>& marcasCopia(const QString& tabela, const QStringList& origem,
                                     const std::vector<char>& presentes, const QString& vRestricoes,
                                     const QString& vNaoNulos) {
    // One engine thread copies; a thread of its own (a test's) gets its own marks.
    thread_local std::vector<MarcasCopia> guardadas;
    for (const auto& m : guardadas)
        if (m.restricoes == vRestricoes && m.naoNulos == vNaoNulos && m.tabela == tabela &&
            m.presentes == presentes && m.origem == origem)
            return m.porColuna;
    // A caller that builds a new pair for every record must not grow this without end.
    constexpr size_t kPares = 16;
    if (guardadas.size() >= kPares) guardadas.erase(guardadas.begin());
    const QString restricoes = vRestricoes.toUpper();
    const QString naoNulos = vNaoNulos.toUpper();
    std::vector<char> porColuna(origem.size(), kNaoCopiar);
    for (qsizetype i = 0; i < origem.size(); ++i) {
        if (!presentes[i]) continue;
        const QString marca = QLatin1Char(',') + origem[i].toUpper() + QLatin1Char(',');
        if (restricoes.contains(marca))
            porColuna[i] = naoNulos.contains(marca) ? kZerar : kNaoCopiar;
        else
            porColuna[i] = kCopiar;
    }
    guardadas.push_back({tabela, origem, presentes, vRestricoes, vNaoNulos, std::move(porColuna)});
    return guardadas.back().porColuna;
}

}  // namespace

bool Camada_BaseDados::EDITAR_CopiarRegistros(deskdb::Recordset& RSTabelaOrigem, const QString& vRestricoes,
                                              const QString& vNaoNulos,
                                              const QString& vTabelaRecebidaDireto) {
    try {
        QString tabela = vTabelaRecebidaDireto.trimmed().toUpper();
        if (tabela.isEmpty()) {
            QString origem = RSTabelaOrigem.Name();
            if (TipoBancoDados == kServidor && BancoDados) {
                if (auto consulta = BancoDados->QueryDefs(origem)) origem = consulta->SQL;
            }
            // The table is the source itself, or the first TABELA_ name in the source's text (its
            // name characters only, so "TABELA_PRO.*" names TABELA_PRO).
            static const QRegularExpression nomeTabela(QStringLiteral(R"((?:^|\s)(TABELA_\w*))"),
                                                       QRegularExpression::CaseInsensitiveOption);
            const auto m = nomeTabela.match(origem.trimmed());
            tabela = m.hasMatch() ? m.captured(1).toUpper() : QString();
        }
        if (tabela.isEmpty())
            throw DbError(erro::TabelaEntradaNaoEncontrada, descricaoErro(erro::TabelaEntradaNaoEncontrada),
                          kOrigem + QStringLiteral(".EDITAR_CopiarRegistros"));

        // Which source columns the destination has: asked once while the table and the source's
        // layout stay the same (an importer copies thousands of records of one layout).
        const int quantidade = RSTabelaOrigem.FieldCount();
        bool mesmaCopia = colunasCopia_.tabela == tabela && colunasCopia_.origem.size() == quantidade;
        for (int i = 0; mesmaCopia && i < quantidade; ++i)
            mesmaCopia = colunasCopia_.origem[i] == RSTabelaOrigem.Fields(i).Name();
        if (!mesmaCopia) {
            colunasCopia_ = {tabela, {}, {}};
            for (int i = 0; i < quantidade; ++i) {
                const QString nome = RSTabelaOrigem.Fields(i).Name();
                colunasCopia_.origem << nome;
                colunasCopia_.presentes.push_back(Existe_Campo(tabela, nome));
            }
        }
        const std::vector<char>& marcas = marcasCopia(colunasCopia_.tabela, colunasCopia_.origem,
                                                      colunasCopia_.presentes, vRestricoes, vNaoNulos);
        for (int i = 0; i < quantidade; ++i) {
            if (marcas[i] == kNaoCopiar) continue;
            const QString& nome = colunasCopia_.origem[i];
            if (marcas[i] == kZerar) {
                EDITAR_CampoValor(nome, 0, 1);
                continue;
            }
            deskdb::Field campo = RSTabelaOrigem.Fields(i);
            const QVariant valor = campo.Value();
            int tipo = 6;
            switch (campo.Type()) {
                case deskdb::TipoCampo::Boolean:
                    tipo = 5;
                    break;
                case deskdb::TipoCampo::Byte:
                case deskdb::TipoCampo::Integer:
                case deskdb::TipoCampo::Long:
                    tipo = 1;
                    break;
                case deskdb::TipoCampo::Currency:
                case deskdb::TipoCampo::Single:
                case deskdb::TipoCampo::Double:
                    tipo = 2;
                    break;
                case deskdb::TipoCampo::Date: {
                    // Date and time when the value carries a time of day (a time alone included).
                    const auto serial = valores::serialDeValor(valor);
                    tipo = serial && *serial != std::trunc(*serial) ? 4 : 3;
                    if (!serial && !valores::ehNulo(valor)) tipo = 3;  // not a date: refused below
                    break;
                }
                case deskdb::TipoCampo::Text:
                case deskdb::TipoCampo::Memo:
                    tipo = 0;
                    break;
                default:
                    tipo = 6;
                    break;
            }
            if (tipo == 6) {
                Camada_BaseDados_Estrutura par;
                par.comCampo = nome;
                par.tipo = 6;
                if (valores::ehNulo(valor)) {
                    par.comValor = QStringLiteral("NULL");
                } else {
                    par.valor = valor;
                    par.comValor = QStringLiteral("?");
                }
                EditarCampoValor.append(par);
                continue;
            }
            EDITAR_CampoValor(nome, valor, tipo);
            if (EditarCampoValor.last().tipo == kTipoInvalido) {
                DbError e = valores::tipoIncompativel(kOrigem + QStringLiteral(".EDITAR_CopiarRegistros"));
                e.descricao += QStringLiteral(" (") + tabela + QLatin1Char('.') + nome + QLatin1Char(')');
                throw e;
            }
        }
        return true;
    } catch (const DbError& e) {
        // A half-queued row must not be written by the next INSERT.
        Erro_Definir(e);
        Erro_Carregar();
        EDITAR_Limpar();
        return false;
    }
}

// ---- temporary and final codes ----

namespace {

QString codigoTemporario(const QString& maquina, QString& pendente) {
    const QTime hora = agora().time();
    std::uniform_int_distribution<int> sorteio(1, 987);
    const QString digitos = QStringLiteral("%1%2%3")
                                .arg(hora.minute(), 2, 10, QLatin1Char('0'))
                                .arg(hora.second(), 2, 10, QLatin1Char('0'))
                                .arg(sorteio(gerador()), 3, 10, QLatin1Char('0')) +
                            maquina;
    // Negative, so it can never collide with a final code.
    pendente = QString::number(-digitos.toLongLong());
    return pendente;
}

void trocarCodigo(Camada_BaseDados& base, const TabelaContador& c) {
    QString& pendente = base.*(c.pendente);
    bool ok = false;
    const qlonglong temporario = pendente.toLongLong(&ok);
    if (!ok) return;  // no temporary code pending (or not one of ours)

    const QString tabela = QLatin1String(c.tabela);
    const QString campoCodigo = QLatin1String(c.campoCodigo);
    const QString selecao = QStringLiteral("SELECT ") + QLatin1String(c.identidade) +
                            QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ") + campoCodigo +
                            QStringLiteral(" = ") + QString::number(temporario);
    for (int tentativa = 0; tentativa < 10; ++tentativa) {
        if (tentativa > 0) pAguardar(0.5);
        auto rs = base.CONSULTA_Carregar(selecao, false, false, 270);
        if (!rs) return;  // the read failed and was reported
        if (rs->Eof()) continue;
        const QVariant identidade = rs->Fields(0).Value();
        rs->Close();
        if (!valores::ehNumerico(identidade) || identidade.toLongLong() <= 0) continue;

        const QString final = FormatNumero(identidade.toDouble(), QStringLiteral("00000000")) +
                              FormatNumero(base.MinhaUN, QStringLiteral("00"));
        const qlonglong codigo = final.toLongLong();
        // Peers keep these codes in 32-bit columns: a code that does not fit stays temporary.
        if (codigo > std::numeric_limits<std::int32_t>::max()) {
            reportarErroEditor(base,
                               DbError(6, QStringLiteral("Estouro de capacidade"),
                                       kOrigem + QStringLiteral(".Editar_Trocar_") + tabela),
                               false, selecao);
            return;
        }
        base.EDITAR_CampoValor(campoCodigo, codigo, 1);
        base.EDITAR_CampoValor(QLatin1String(c.campoData), Date(), 3);
        base.EDITAR_Executar_UPDATE(tabela, campoCodigo + QStringLiteral(" = ") + QString::number(temporario),
                                    false, false, 3);
        if (base.ErroNumero == 0) pendente = QString::number(codigo);
        return;
    }
}

}  // namespace

QString Camada_BaseDados::Editar_Buscar_CodigoFluxo() {
    return codigoTemporario(MinhaMaquina, CodigoFluxoTemp);
}
QString Camada_BaseDados::Editar_Buscar_CodigoMov() {
    return codigoTemporario(MinhaMaquina, CodigoMovTemp);
}
QString Camada_BaseDados::Editar_Buscar_CodigoMovBancaria() {
    return codigoTemporario(MinhaMaquina, CodigoMovBancariaTemp);
}
QString Camada_BaseDados::Editar_Buscar_CodigoCheque() {
    return codigoTemporario(MinhaMaquina, CodigoChequeTemp);
}
QString Camada_BaseDados::Editar_Buscar_CodigoCredito() {
    return codigoTemporario(MinhaMaquina, CodigoCreditoTemp);
}
QString Camada_BaseDados::Editar_Buscar_CodigoSenha() {
    return codigoTemporario(MinhaMaquina, CodigoSenhaTemp);
}
QString Camada_BaseDados::Editar_Buscar_CodigoCupom() {
    return codigoTemporario(MinhaMaquina, CodigoCupomTemp);
}

void Camada_BaseDados::Editar_Trocar_CodigoFluxo() {
    trocarCodigo(*this, kContadores[0]);
}
void Camada_BaseDados::Editar_Trocar_CodigoMov() {
    trocarCodigo(*this, kContadores[1]);
}
void Camada_BaseDados::Editar_Trocar_CodigoMovBancaria() {
    trocarCodigo(*this, kContadores[2]);
}
void Camada_BaseDados::Editar_Trocar_CodigoCheque() {
    trocarCodigo(*this, kContadores[3]);
}
void Camada_BaseDados::Editar_Trocar_CodigoCredito() {
    trocarCodigo(*this, kContadores[4]);
}
void Camada_BaseDados::Editar_Trocar_CodigoSenha() {
    trocarCodigo(*this, kContadores[5]);
}
void Camada_BaseDados::Editar_Trocar_CodigoCupom() {
    trocarCodigo(*this, kContadores[6]);
}

}  // namespace tarvo
