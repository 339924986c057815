// Fault runs over the real parts: three unit folders running the real program (matrix 01 with its
// ERP on PostgreSQL, stores 02 and 03 on files) exchange through the FTP test server while their
// processes are killed, their connections cut and their disk filled. Each run prints its seed and
// its figures; the goals (nothing lost, nothing doubled, convergence within two clean rounds,
// sound databases, no unfinished file) are the expectations. scripts/falhas runs this program; it is
// not part of the ordinary suite.
//
// Every family of the matrix is one row of kFamilias: the codes that switch it on, how to change
// records of it at a unit, and how to read back what each unit holds.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>

#include "common/datas.h"
#include "fixtures/erp.h"
#include "rede_tarvoon.h"
#include "servers/servidor_ftp.h"
#include "servers/servidor_pg.h"
#include "support/pasta_temporaria.h"

namespace tarvo::teste {
namespace {

int inteiroDoAmbiente(const char* nome, int padrao) {
    const QByteArray v = qgetenv(nome);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : padrao;
}

quint32 semente() {
    static const quint32 s = [] {
        const QByteArray v = qgetenv("TARVO_FALHAS_SEMENTE");
        return v.isEmpty() ? QRandomGenerator::system()->generate() : v.toUInt();
    }();
    return s;
}

// What every unit must end with: key → value, and how many changes were made.
struct Esperado {
    std::map<QString, QString> valores;
    int alteracoes = 0;
};

struct Contagem {
    int perdidos = 0;
    int duplicados = 0;
};

using AlterarFamilia = std::function<void(Rede&, int unidade, QRandomGenerator&, Esperado&)>;
using ConferirFamilia = std::function<Contagem(Rede&, const Esperado&)>;

struct FamiliaFalhas {
    const char* nome;
    QStringList codigos;  // --code pairs switched on at every unit
    AlterarFamilia alterar;
    ConferirFamilia conferir;
};

// ---- batch family: products, each owned by the unit that created it, so edits never collide ----

void alterarProduto(Rede& rede, int u, QRandomGenerator& g, Esperado& e) {
    const QString prefixo = QStringLiteral("F%1").arg(u);
    QStringList proprios;
    for (const auto& [chave, valor] : e.valores)
        if (chave.startsWith(prefixo)) proprios << chave;
    const int n = ++e.alteracoes;
    const QString descricao = QStringLiteral("FALHA %1 %2").arg(u).arg(n);
    if (!proprios.isEmpty() && g.bounded(2) == 0) {
        const QString codigo =
            proprios.at(static_cast<int>(g.bounded(static_cast<quint32>(proprios.size()))));
        rede.executar(u, "UPDATE TABELA_PRO SET DESCRICAO = ?, DATA_ATUALIZADO = ? WHERE CODIGO = ?",
                      {descricao, Now(), codigo});
        e.valores[codigo] = descricao;
        return;
    }
    const QString codigo = prefixo + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    rede.executar(u,
                  "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, SITUACAO, QT_ESTOQUE, QT_MINIMO, "
                  "QT_MAXIMO, PRECO_VENDA, DATA_ATUALIZADO) VALUES (?, ?, 'UN', 0, 1, 1, 9, 10, ?)",
                  {codigo, descricao, Now()});
    rede.executar(u, "INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) VALUES (?, -1, -1, -1)",
                  {codigo});
    e.valores[codigo] = descricao;
}

Contagem conferirProdutos(Rede& rede, const Esperado& e) {
    Contagem c;
    for (const auto& [codigo, descricao] : e.valores) {
        QStringList tidos;
        for (int u = 1; u <= 3; ++u)
            tidos << rede.valor(u, "SELECT DESCRICAO FROM TABELA_PRO WHERE CODIGO = ?", {codigo}).toString();
        if (tidos.count(descricao) == 3) continue;
        ++c.perdidos;
        // Which unit holds what, for the run's output.
        if (qEnvironmentVariableIntValue("TARVO_FALHAS_DETALHE") != 0)
            std::printf("    %s: esperado \"%s\", U01..U03 \"%s\"\n", qPrintable(codigo),
                        qPrintable(descricao), qPrintable(tidos.join("\" \"")));
    }
    for (int u = 1; u <= 3; ++u) {
        c.duplicados += rede.linhas(u,
                                    "SELECT CODIGO FROM TABELA_PRO WHERE CODIGO LIKE 'F%' GROUP BY CODIGO "
                                    "HAVING COUNT(*) > 1")
                            .size();
        c.duplicados += rede.linhas(u,
                                    "SELECT CODIGO FROM TABELA_ESTOQUE_UN WHERE CODIGO LIKE 'F%' GROUP BY "
                                    "CODIGO, UNIDADE_NEGOCIO HAVING COUNT(*) > 1")
                            .size();
    }
    return c;
}

// ---- documents: notes (store to matrix), requests (store to store) and transfers (any unit to
// another, kept in the destination's pending store). Each family numbers its documents' LINKs in
// a range of its own, so the families never touch each other's rows. ----

int outraLoja(int u) {
    return u == 2 ? 3 : 2;
}

// A key "<unit>-<link>" of Esperado::valores; the value is the document's VALOR.
QString chaveDocumento(int u, qlonglong link) {
    return QStringLiteral("%1-%2").arg(u).arg(link);
}
int unidadeDaChave(const QString& chave) {
    return chave.section('-', 0, 0).toInt();
}
qlonglong linkDaChave(const QString& chave) {
    return chave.section('-', 1).toLongLong();
}

// The rows of a query with one parameter in a unit's OnLine.mdb (the transfers' pending store).
int contarNoModulo(Rede& rede, int u, const char* sql, qlonglong link) {
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(QFile::encodeName(rede.pasta(u) + "/OnLine.mdb").constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(st, 1, link);
            if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// A sale note of a store (a new one, or one of its own changed again).
void alterarNota(Rede& rede, int u, QRandomGenerator& g, Esperado& e) {
    if (u == 1) u = 2 + static_cast<int>(g.bounded(2));
    const int n = ++e.alteracoes;
    const double valor = 10.0 * n + u;
    QStringList proprias;
    for (const auto& [chave, v] : e.valores)
        if (unidadeDaChave(chave) == u) proprias << chave;
    if (!proprias.isEmpty() && g.bounded(2) == 0) {
        const QString chave = proprias.at(static_cast<int>(g.bounded(static_cast<quint32>(proprias.size()))));
        rede.executar(u, "UPDATE TABELA_NOTA1 SET VALOR = ?, DATA_INCLUSAO = ? WHERE LINK = ?",
                      {valor, Now(), linkDaChave(chave)});
        e.valores[chave] = QString::number(valor);
        return;
    }
    const qlonglong link = 7000000 + u * 10000 + n;
    rede.executar(u,
                  "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, DIA, UNIDADE_NEGOCIO, VALOR, "
                  "DATA_INCLUSAO) VALUES (?, ?, 1, 0, ?, ?, ?, ?)",
                  {link, n, Date(), u, valor, Now()});
    rede.executar(
        u,
        "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE, VALOR, DIA) "
        "VALUES (?, ?, 1, 1, '000001', 1, ?, ?)",
        {link, u, valor, Date()});
    e.valores[chaveDocumento(u, link)] = QString::number(valor);
}

// Every note at the matrix once, with its last value.
Contagem conferirNotas(Rede& rede, const Esperado& e) {
    Contagem c;
    for (const auto& [chave, valor] : e.valores) {
        const qlonglong link = linkDaChave(chave);
        const int notas = rede.valor(1, "SELECT COUNT(*) FROM TABELA_NOTA1 WHERE LINK = ?", {link}).toInt();
        const int itens = rede.valor(1, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = ?", {link}).toInt();
        if (notas > 1 || itens > 1) ++c.duplicados;
        if (notas == 0 || rede.valor(1, "SELECT VALOR FROM TABELA_NOTA1 WHERE LINK = ?", {link}).toDouble() !=
                              valor.toDouble())
            ++c.perdidos;
    }
    return c;
}

// A store's request to the other store (two items).
void alterarSolicitacao(Rede& rede, int u, QRandomGenerator& g, Esperado& e) {
    if (u == 1) u = 2 + static_cast<int>(g.bounded(2));
    const int n = ++e.alteracoes;
    const qlonglong link = 8000000 + u * 10000 + n;
    rede.executar(u,
                  "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, UNIDADE_NEGOCIO, UNIDADE_DESTINO, "
                  "CLIENTE, VALOR, DATA_INCLUSAO) VALUES (?, ?, 60, 0, ?, ?, ?, ?, ?)",
                  {link, n, u, u, outraLoja(u), 5.0 * n, Now()});
    rede.executar(u,
                  "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE) VALUES "
                  "(?, ?, 60, 1, '000001', 4), (?, ?, 60, 2, '000002', 1)",
                  {link, u, link, u});
    e.valores[chaveDocumento(u, link)] = QString::number(5.0 * n);
}

// Every request in the ERP of the store it asks, once, with both items.
Contagem conferirSolicitacoes(Rede& rede, const Esperado& e) {
    Contagem c;
    for (const auto& [chave, valor] : e.valores) {
        const int destino = outraLoja(unidadeDaChave(chave));
        const qlonglong link = linkDaChave(chave);
        const int notas =
            rede.valor(destino, "SELECT COUNT(*) FROM TABELA_NOTA1 WHERE LINK = ?", {link}).toInt();
        const int itens =
            rede.valor(destino, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = ?", {link}).toInt();
        if (notas > 1 || itens > 2) ++c.duplicados;
        if (notas == 0 || itens < 2) ++c.perdidos;
    }
    return c;
}

// A transfer note from unit u to another unit; the key also names the destination.
void alterarTransferencia(Rede& rede, int u, QRandomGenerator& g, Esperado& e) {
    const int n = ++e.alteracoes;
    const int para = 1 + static_cast<int>((u + g.bounded(2)) % 3);  // one of the other two
    const qlonglong link = 9000000 + u * 10000 + n;
    rede.executar(
        u,
        "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, DIA, UNIDADE_NEGOCIO, CLIENTE, VALOR, "
        "CHAVENFE, DATA_INCLUSAO) VALUES (?, ?, 20, 0, ?, ?, ?, 60, NULL, ?)",
        {link, n, Date(), u, para, Now()});
    rede.executar(
        u,
        "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, COR, QUANTIDADE, VALOR, "
        "UNIDADENANOTA) VALUES (?, ?, 20, 1, '000001', NULL, 2, 60, 1)",
        {link, u});
    e.valores[chaveDocumento(para, link)] = QStringLiteral("60");
}

// Every transfer once in the pending store of its destination.
Contagem conferirTransferencias(Rede& rede, const Esperado& e) {
    Contagem c;
    for (const auto& [chave, valor] : e.valores) {
        const int para = unidadeDaChave(chave);
        const qlonglong link = linkDaChave(chave);
        const int notas =
            contarNoModulo(rede, para, "SELECT COUNT(*) FROM TABELA_NOTA1 WHERE LINK = ?", link);
        const int itens =
            contarNoModulo(rede, para, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = ?", link);
        if (notas > 1 || itens > 1) ++c.duplicados;
        if (notas < 1 || itens < 1) ++c.perdidos;
    }
    return c;
}

// The families of the matrix. A family joins with one row: its codes, a change maker and a reader.
// The stock flow runs with its codes on; it carries records once its builder and importer are
// registered, and then gets its change maker and reader here. Orders and the transfers' fiscal
// headers run with their codes on too (no change maker: an order starts at the matrix's order
// screen, a header needs an authorised fiscal note).
const std::vector<FamiliaFalhas> kFamilias = {
    {"LOTE",
     {"01020000=1", "01020100=1", "01020200=1", "02020000=1", "02020100=1", "02020200=1"},
     &alterarProduto,
     &conferirProdutos},
    {"ESTQ", {"01010000=1", "02010000=1"}, nullptr, nullptr},
    {"NOTA",
     {"01050000=1", "01050100=1", "01050200=1", "01050300=1", "01050400=1", "02050000=1", "02050100=1",
      "02050200=1", "02050300=1", "02050400=1"},
     &alterarNota,
     &conferirNotas},
    {"TRAN", {"01030000=1", "02030000=1", "02030102=1"}, &alterarTransferencia, &conferirTransferencias},
    {"SOLI", {}, &alterarSolicitacao, &conferirSolicitacoes},
    {"PEDD", {"01060000=1", "02060000=1"}, nullptr, nullptr},
};

// ---- the network ----

class Falhas : public ::testing::Test {
  protected:
    void SetUp() override {
        ServidorFTP::Opcoes opcoes;
        opcoes.pastasLojas = {"LOJAS"};
        ftp = std::make_unique<ServidorFTP>(opcoes);
        ASSERT_TRUE(ftp->iniciar());
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->usarFTP(ftp->host(), "loja", "segredo", "LOJAS", ftp->pastaLoja("LOJAS"));
        if (qEnvironmentVariableIntValue("TARVO_FALHAS_SEM_PG") == 0) {
            ServidorPostgres& pg = ServidorPostgres::compartilhado();
            ASSERT_TRUE(pg.ativo()) << pg.erro().toStdString();
            static int bases = 0;
            const QString base = pg.nomeUnico(QStringLiteral("falhas_%1").arg(++bases));
            ASSERT_TRUE(pg.criarBase(base) &&
                        pg.executar(base, lerArquivoFontes("data/erp/schema-postgres.sql")) &&
                        pg.executar(base, lerArquivoFontes("data/erp/sample-postgres.sql")))
                << pg.erro().toStdString();
            rede->usarServidor(pg.connect(base));
        }
        rede->configurar();
        QStringList codigos;
        for (const FamiliaFalhas& f : kFamilias) codigos << f.codigos;
        for (int u = 1; u <= 3; ++u) rede->codigos(u, codigos);
        gerador.seed(semente());
    }

    // A change of a random family at unit u (0: a random unit).
    void alterarAlgo(int u = 0) {
        std::vector<const FamiliaFalhas*> comDados;
        for (const FamiliaFalhas& f : kFamilias)
            if (f.alterar) comDados.push_back(&f);
        if (comDados.empty()) return;
        const FamiliaFalhas& f = *comDados.at(gerador.bounded(static_cast<quint32>(comDados.size())));
        f.alterar(*rede, u > 0 ? u : 1 + static_cast<int>(gerador.bounded(3)), gerador, esperado[f.nome]);
    }

    int alteracoes() const {
        int n = 0;
        for (const auto& [nome, e] : esperado) n += e.alteracoes;
        return n;
    }

    Contagem conferir() {
        Contagem total;
        for (const FamiliaFalhas& f : kFamilias) {
            if (!f.conferir) continue;
            const Contagem c = f.conferir(*rede, esperado[f.nome]);
            total.perdidos += c.perdidos;
            total.duplicados += c.duplicados;
        }
        return total;
    }

    // The program for one cycle of a unit, not yet waited for.
    std::unique_ptr<QProcess> iniciarCiclo(int u, std::function<void()> noFilho = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("HOME"), raiz.caminho() + "/casa");
        p->setProcessEnvironment(ambiente);
        p->setProcessChannelMode(QProcess::MergedChannels);
        if (noFilho) p->setChildProcessModifier(noFilho);
        p->start(QStringLiteral(TARVOON_BIN), {"--dir", rede->pasta(u), "--once"});
        // A cycle that never ran (the program being rebuilt under the run, say) would read as a
        // clean round that changed nothing.
        if (!p->waitForStarted()) {
            std::printf("  o programa não iniciou na unidade %d: %s\n", u, qPrintable(p->errorString()));
            std::fflush(stdout);
        }
        return p;
    }

    QString terminar(QProcess& p) {
        p.waitForFinished(180000);
        const QString saida = QString::fromUtf8(p.readAll());
        historico += saida;
        return saida;
    }

    // Pending log entries of a unit: while one exists, each of the unit's cycles re-runs only the
    // family of the newest one.
    int pendencias(int u) {
        sqlite3* db = nullptr;
        int n = 0;
        const QByteArray arquivo = QFile::encodeName(rede->pasta(u) + "/OnLine.mdb");
        if (sqlite3_open_v2(arquivo.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM TABELA_LOG WHERE LOG_ESTAPENDENTE <> 0", -1, &st,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }

    // One clean cycle of a unit: its first full cycle. The re-runs of the entries its interrupted
    // cycles left pending come first, as its timer would run them tick after tick; they are the
    // recovery from the faults, not a cycle over every family. Returns the re-runs it took.
    int cicloLimpo(int u) {
        int reexecucoes = 0;
        while (pendencias(u) > 0 && reexecucoes < 6) {
            terminar(*iniciarCiclo(u));
            ++reexecucoes;
        }
        terminar(*iniciarCiclo(u));
        return reexecucoes;
    }

    // Clean rounds (every unit's clean cycle, 01, 02, 03) until every unit holds what it must; the
    // number of rounds it took, or -1 when it did not converge within `limite`.
    int rodadasAteConvergir(int limite = 6) {
        for (int r = 1; r <= limite; ++r) {
            int reexecucoes = 0;
            for (int u = 1; u <= 3; ++u) reexecucoes += cicloLimpo(u);
            const Contagem c = conferir();
            std::printf(
                "  rodada limpa %d: pendências reexecutadas antes %d, registros diferentes %d, "
                "duplicados %d\n",
                r, reexecucoes, c.perdidos, c.duplicados);
            std::fflush(stdout);
            if (c.perdidos == 0 && c.duplicados == 0) return r;
        }
        return -1;
    }

    // Databases that fail SQLite's integrity check: every OnLine.mdb and every ERP file.
    int bancosComDefeito() {
        int defeitos = 0;
        QStringList arquivos;
        for (int u = 1; u <= 3; ++u) {
            arquivos << rede->pasta(u) + "/OnLine.mdb";
            if (!rede->noServidor(u)) arquivos << rede->erp(u);
        }
        for (const QString& a : arquivos) {
            sqlite3* db = nullptr;
            QString resultado = "sem abrir";
            // Read-write, as the program opens them: SQLite rolls back an interrupted write first.
            if (sqlite3_open_v2(QFile::encodeName(a).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
                SQLITE_OK) {
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                    sqlite3_step(st) == SQLITE_ROW)
                    resultado = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                sqlite3_finalize(st);
            }
            sqlite3_close(db);
            if (resultado != QLatin1String("ok")) {
                std::printf("  banco com defeito: %s: %s\n", qPrintable(a), qPrintable(resultado));
                ++defeitos;
            }
        }
        return defeitos;
    }

    // Unfinished files anywhere in the units' folders and the exchange folder, and own packages in
    // Enviados that are no longer on the server.
    int sobras() {
        int n = 0;
        const QRegularExpression meio(
            R"((\.parcial|-journal|\.copia-tmp|\.mover-tmp|\.ZIP\.[A-Za-z0-9]{6})$)");
        QStringList pastas{rede->troca()};
        for (int u = 1; u <= 3; ++u) pastas << rede->pasta(u);
        for (const QString& pasta : pastas) {
            QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString a = it.next();
                if (meio.match(a).hasMatch()) {
                    std::printf("  sobra: %s\n", qPrintable(a));
                    ++n;
                }
            }
        }
        const QStringList troca = rede->arquivosTroca();
        for (int u = 1; u <= 3; ++u)
            for (const QString& mdb :
                 QDir(rede->pasta(u) + "/Enviados").entryList({"*-LOTE*.MDB"}, QDir::Files))
                if (!troca.contains(mdb.left(16) + "ZIP")) {
                    std::printf("  pacote esquecido: U%02d/Enviados/%s\n", u, qPrintable(mdb));
                    ++n;
                }
        return n;
    }

    // The figures of a run, and the goals as expectations.
    void relatar(const char* teste, const QString& figurasProprias) {
        const int rodadas = rodadasAteConvergir();
        // One more clean round: the packages answered in the last round leave the server and
        // Enviados.
        for (int u = 1; u <= 3; ++u) terminar(*iniciarCiclo(u));
        const Contagem c = conferir();
        for (const FamiliaFalhas& f : kFamilias) {
            if (!f.conferir) continue;
            const Contagem cf = f.conferir(*rede, esperado[f.nome]);
            std::printf("  família %s: registros alterados %d, perdidos %d, duplicados %d\n", f.nome,
                        esperado[f.nome].alteracoes, cf.perdidos, cf.duplicados);
        }
        const int defeitos = bancosComDefeito();
        const int restos = sobras();
        std::printf(
            "%s: semente %u, %s, registros alterados %d, perdidos %d, duplicados %d, "
            "rodadas limpas até convergir %d, bancos com defeito %d, arquivos inacabados %d\n",
            teste, semente(), qPrintable(figurasProprias), alteracoes(), c.perdidos, c.duplicados, rodadas,
            defeitos, restos);
        std::fflush(stdout);
        EXPECT_EQ(c.perdidos, 0);
        EXPECT_EQ(c.duplicados, 0);
        EXPECT_GE(rodadas, 1);
        EXPECT_LE(rodadas, 2);
        EXPECT_EQ(defeitos, 0);
        EXPECT_EQ(restos, 0);
        if (HasFailure()) {
            const QString arquivo = raiz.caminho() + "/../falhas-historico.txt";
            QFile f(arquivo);
            if (f.open(QIODevice::WriteOnly)) f.write(historico.toUtf8());
        }
    }

    PastaTemporaria raiz;
    std::unique_ptr<ServidorFTP> ftp;
    std::unique_ptr<Rede> rede;
    QRandomGenerator gerador;
    std::map<QString, Esperado> esperado;
    QString historico;
};

// Kill test: cycles at random units, most of them killed (SIGKILL) at a random moment, with
// changes made between cycles.
TEST_F(Falhas, Morte) {
    const int ciclos = inteiroDoAmbiente("TARVO_FALHAS_CICLOS", 100);
    int mortos = 0;
    qint64 duracao = 0;  // running mean of a whole cycle, in ms
    int inteiros = 0;
    for (int i = 0; i < ciclos; ++i) {
        if (gerador.bounded(3) != 0) alterarAlgo();
        const int u = 1 + static_cast<int>(gerador.bounded(3));
        QElapsedTimer t;
        t.start();
        auto p = iniciarCiclo(u);
        const bool matar = inteiros >= 3 && gerador.bounded(10) < 7;
        if (matar) {
            const int espera = static_cast<int>(gerador.bounded(static_cast<quint32>(duracao + 1)));
            if (!p->waitForFinished(espera)) {
                p->kill();
                ++mortos;
            }
            terminar(*p);
        } else {
            terminar(*p);
            duracao = (duracao * inteiros + t.elapsed()) / (inteiros + 1);
            ++inteiros;
        }
    }
    relatar("MORTE", QStringLiteral("ciclos %1, processos mortos %2, duração média de um ciclo %3 ms")
                         .arg(ciclos)
                         .arg(mortos)
                         .arg(duracao));
}

// Cut test: the session dropped at the k-th data transfer of a cycle, for every k until a cycle
// has no k-th transfer, at every unit; then the server stopped in the middle of cycles.
TEST_F(Falhas, Corte) {
    // A file that is no package keeps every listing from being empty (an empty transfer has no
    // byte to cut at).
    ftp->criarArquivo(QStringLiteral("LEIAME.TXT"), "troca da rede", {}, QStringLiteral("LOJAS"));
    int cortados = 0;
    for (int u = 1; u <= 3; ++u) {
        for (int k = 1; k <= 80; ++k) {
            alterarAlgo(gerador.bounded(2) == 0 ? u : 0);
            // At a random byte; a transfer shorter than that is cut again at its first byte, and
            // a cycle with no k-th transfer ends this unit's steps.
            bool cortou = false;
            for (const qint64 bytes : {static_cast<qint64>(gerador.bounded(2048)), qint64{0}}) {
                const int antes = ftp->cortes();
                ftp->cortarTransferencia(k, bytes);
                terminar(*iniciarCiclo(u));
                if ((cortou = ftp->cortes() > antes)) break;
            }
            if (!cortou) break;
            ++cortados;
        }
    }
    ftp->cortarTransferencias(-1);

    int paradas = 0;
    for (int i = 0; i < 6; ++i) {
        alterarAlgo();
        auto p = iniciarCiclo(1 + static_cast<int>(gerador.bounded(3)));
        if (!p->waitForFinished(static_cast<int>(200 + gerador.bounded(1500)))) {
            ftp->parar();
            ++paradas;
        }
        terminar(*p);
        ASSERT_TRUE(ftp->iniciar());
    }
    relatar("CORTE",
            QStringLiteral("passos cortados %1, servidor parado %2 vezes").arg(cortados).arg(paradas));
}

// Disk test: a unit's process may grow no file beyond a limit (the disk is full for it: writes
// past the limit fail), at several limits, sender and receiver alike.
TEST_F(Falhas, Disco) {
    int ciclosCheios = 0;
    int semLinha = 0;
    for (const rlim_t kb : {rlim_t{8}, rlim_t{32}, rlim_t{128}, rlim_t{512}}) {
        for (int u = 1; u <= 3; ++u) {
            alterarAlgo();
            auto p = iniciarCiclo(u, [kb] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit l{kb * 1024, kb * 1024};
                ::setrlimit(RLIMIT_FSIZE, &l);
            });
            const QString saida = terminar(*p);
            ++ciclosCheios;
            // A write that failed must be said: a problem line or a failed step.
            if (p->exitCode() != 0 && !saida.contains("PENDÊNCIA") && !saida.contains("Falhou")) ++semLinha;
        }
    }
    relatar("DISCO", QStringLiteral("ciclos com o disco cheio %1, falhas sem linha de problema %2")
                         .arg(ciclosCheios)
                         .arg(semLinha));
    EXPECT_EQ(semLinha, 0);
}

}  // namespace
}  // namespace tarvo::teste
