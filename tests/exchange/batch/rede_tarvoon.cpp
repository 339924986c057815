/*
 * Drives the tarvoon program as a child process for the exchange tests. executarTarvoon starts the
 * binary with an argument vector, optionally under another HOME, and returns its exit status and
 * merged output. Rede builds on it: the constructor makes the HOME folder and sets the folder
 * connection, usarFTP and usarServidor change state that configurar then writes into each of the
 * three unit folders through a fixed sequence of tarvoon calls. valor, executar and linhas reach a
 * unit's ERP either on the PostgreSQL server, for the one server unit, or by opening its file
 * database. Free helpers create loaded server databases and switch this process into a unit's
 * folder.
 */
#include "rede_tarvoon.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/pastas.h"
#include "db/servidor_pg.h"
#include "fixtures/erp.h"
#include "servers/servidor_pg.h"
#include "store/config_online.h"

namespace tarvo::teste {

Execucao executarTarvoon(const QStringList& argumentos, const QString& casa) {
    QProcess p;
    if (!casa.isEmpty()) {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("HOME"), casa);
        p.setProcessEnvironment(ambiente);
    }
    // Merged channels put stderr into the same buffer, so one readAll returns everything that
    // Execucao::saida promises.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(TARVOON_BIN), argumentos);
    Execucao e;
    // The limit is 180000 ms, which is three minutes. On time-out the process is killed and reaped
    // before reading, codigo keeps its default of -1, and the partial output is tagged
    // "(time-out)".
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        e.saida = QString::fromUtf8(p.readAll()) + "\n(time-out)";
        return e;
    }
    // A crash also gives -1, so any check for status 0 fails on a crash the same way it does on a
    // time-out.
    e.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.saida = QString::fromUtf8(p.readAll());
    return e;
}

// HOME lives under raiz, so each network gets its own working copies. The exchange starts as the
// shared folder until usarFTP replaces it.
Rede::Rede(const QString& raiz) : RedeUnidades(raiz), casa_(raiz + "/casa") {
    QDir().mkpath(casa_);
    conexao_ = conexaoPasta();
}

void Rede::usarFTP(const QString& host, const QString& usuario, const QString& senha, const QString& pasta,
                   const QString& pastaNoDisco) {
    // The server's disk folder goes to definirTroca. The --set pairs below replace conexao_
    // entirely, with both connections pointed at the same host and credentials.
    definirTroca(pastaNoDisco);
    conexao_ = {"vPasta=" + pasta,       "vOffLine=0",          "vRemoteHost1=" + host,
                "vUserName1=" + usuario, "vPassWord1=" + senha, "vRemoteHost2=" + host,
                "vUserName2=" + usuario, "vPassWord2=" + senha, "vTempoEspera=5"};
}

void Rede::usarServidor(const QString& connect, int unidade) {
    // This only records the choice. noServidor stays false while connect_ is empty, so an empty
    // string leaves every unit on a file.
    connect_ = connect;
    unidadeServidor_ = unidade;
}

// For units 1 to 3, the ERP is either linked or created first, and then --init, --set, --unit and
// --code run in that order inside the unit's folder. conexao_ and the server choice are read here,
// so usarFTP and usarServidor must come before this call.
void Rede::configurar() {
    for (int u = 1; u <= 3; ++u) {
        const QString dir = pasta(u);
        QDir().mkpath(dir);
        auto passo = [&](const QStringList& a) {
            const Execucao e = executarTarvoon(QStringList{"--dir", dir} + a, casa_);
            ASSERT_EQ(e.codigo, 0) << a.join(' ').toStdString() << "\n" << e.saida.toStdString();
        };
        if (noServidor(u)) {
            // The linked front-end file is written at erp(u) and tied to the server database
            // through connect_.
            const Execucao e = executarTarvoon({"--link-erp", erp(u), connect_}, casa_);
            ASSERT_EQ(e.codigo, 0) << e.saida.toStdString();
            // The server's sample is the matrix's database; a store's copy says whose it is.
            if (u != 1) executar(u, QStringLiteral("UPDATE TABELA_CONFIG SET MINHA_UN = ?"), {u});
        } else {
            criarErp(u);
        }
        passo({"--init"});
        // Points the unit at its ERP file and adds the exchange pairs, either folder or FTP.
        passo(QStringList{"--set", "vLocalBaseTarvo=" + erp(u)} + conexao_);
        // Each unit is told about the other two, for example unit 2 gets the list from
        // outrasUnidades(2).
        passo(QStringList{"--unit"} + outrasUnidades(u));
        // Every unit gets the same six pairs here. codigos adds or overrides pairs for a single
        // unit afterwards.
        passo({"--code", "01020000=1", "01020100=1", "01020200=1", "02020000=1", "02020100=1", "02020200=1"});
    }
}

void Rede::codigos(int unidade, const QStringList& pares) {
    const Execucao e = executarTarvoon(QStringList{"--dir", pasta(unidade), "--code"} + pares, casa_);
    ASSERT_EQ(e.codigo, 0) << e.saida.toStdString();
}

Execucao Rede::ciclo(int unidade) {
    // The status is not checked here; cicloOk decides which codes pass.
    return executarTarvoon({"--dir", pasta(unidade), "--once"}, casa_);
}

namespace {
// Opens a fresh server connection for every query and translates the desktop SQL. The untranslated
// text is passed along too.
std::unique_ptr<deskdb::Recordset> consultarServidor(const QString& connect, const QString& sql,
                                                     const deskdb::Parametros& p) {
    return servidor::ServidorPg::abrir(connect)->consultar(servidor::traduzirDesktop(sql), p, 60,
                                                           servidor::Rota::Desktop, sql);
}
}  // namespace

QVariant Rede::valor(int unidade, const QString& sql, const deskdb::Parametros& p) {
    if (noServidor(unidade)) {
        auto rs = consultarServidor(connect_, sql, p);
        // An empty result gives an invalid QVariant, which is how both no row and Null read.
        return rs->Eof() ? QVariant() : rs->Fields(0).Value();
    }
    // The file database is opened and closed on every call, so the next tarvoon process finds it
    // closed.
    auto base = deskdb::Database::OpenDatabase(erp(unidade));
    const QVariant v = primeiroValor(*base, sql, p);
    base->Close();
    return v;
}

void Rede::executar(int unidade, const QString& sql, const deskdb::Parametros& p) {
    if (noServidor(unidade)) {
        servidor::ServidorPg::abrir(connect_)->executar(servidor::traduzirDesktop(sql), p, 60,
                                                        servidor::Rota::Desktop);
        return;
    }
    auto base = deskdb::Database::OpenDatabase(erp(unidade));
    base->Execute(sql, p);
    base->Close();
}

QStringList Rede::linhas(int unidade, const QString& sql) {
    // base is declared outside the branch so the file database stays open while rs is read. The
    // recordset is closed before the database.
    std::shared_ptr<deskdb::Database> base;
    std::unique_ptr<deskdb::Recordset> rs;
    if (noServidor(unidade)) {
        rs = consultarServidor(connect_, sql, {});
    } else {
        base = deskdb::Database::OpenDatabase(erp(unidade));
        rs = base->OpenRecordset(sql, deskdb::TipoRecordset::Snapshot);
    }
    const QStringList r = linhasTexto(*rs);
    rs->Close();
    if (base) base->Close();
    return r;
}

void TesteRede::cicloOk(int unidade) {
    const Execucao e = rede->ciclo(unidade);
    // Output is kept before the checks, so later failures can print every cycle so far.
    saidas += e.saida;
    ASSERT_TRUE(e.codigo == 0 || e.codigo == 1) << e.saida.toStdString();
    EXPECT_FALSE(e.saida.contains(proibido)) << e.saida.toStdString();
}

QString criarBaseErpServidor(const QString& raiz, QString* erro) {
    // The counter keeps names distinct within the run. For example, raiz "rede" on its first call
    // asks nomeUnico for "rede_1".
    static int contador = 0;
    ServidorPostgres& s = ServidorPostgres::compartilhado();
    if (!s.ativo()) {
        *erro = QStringLiteral("o PostgreSQL de teste não subiu: ") + s.erro();
        return {};
    }
    const QString nome = s.nomeUnico(QStringLiteral("%1_%2").arg(raiz).arg(++contador));
    // A failure while creating the database or running either script returns "" with the server's
    // error in erro.
    if (!s.criarBase(nome) || !s.executar(nome, lerArquivoFontes("data/erp/schema-postgres.sql")) ||
        !s.executar(nome, lerArquivoFontes("data/erp/sample-postgres.sql"))) {
        *erro = s.erro();
        return {};
    }
    return nome;
}

void entrarUnidade(const QString& pasta) {
    // Configuration objects are released first, then the folder is set, and then settings are
    // loaded from that folder.
    pLiberarConfiguracoes();
    definirPastaSistema(pasta);
    carregarAjustes(pasta);
}

QString baseServidor(QString* erro) {
    // This counter is separate from criarBaseErpServidor's, so names run "lote_1", "lote_2" and so
    // on.
    static int contador = 0;
    ServidorPostgres& s = ServidorPostgres::compartilhado();
    if (!s.ativo()) {
        *erro = QStringLiteral("o PostgreSQL de teste não subiu: ") + s.erro();
        return {};
    }
    const QString nome = s.nomeUnico(QStringLiteral("lote_%1").arg(++contador));
    if (!s.criarBase(nome) || !s.executar(nome, lerArquivoFontes("data/erp/schema-postgres.sql")) ||
        !s.executar(nome, lerArquivoFontes("data/erp/sample-postgres.sql"))) {
        *erro = s.erro();
        return {};
    }
    return nome;
}

}  // namespace tarvo::teste
