/*
 * Provides fresh PostgreSQL databases for the server tests. A model database with the ERP schema
 * and the kConfigErp row is built on first use. Each novaBaseServidor call then copies it under a
 * new name, so tests do not share rows. If the model cannot be built, the reason is kept and
 * returned to every caller without another try.
 */
#include "base_servidor.h"

#include "fixtures/erp.h"
#include "servers/servidor_pg.h"

namespace tarvo::teste {

const QString kConfigErp = QStringLiteral(
    "INSERT INTO TABELA_CONFIG (MINHA_UN, VERSAO, UF, RAZAO_SOCIAL) VALUES (3, '10.03.0022', 'SP', 'LOJA "
    "3')");

namespace {

// The model database with the ERP schema, made once per program; each test copies it.
QString modelo() {
    // Kept in a static, so every call names the same model database.
    static const QString nome = ServidorPostgres::compartilhado().nomeUnico(QStringLiteral("erp_modelo"));
    return nome;
}

bool modeloPronto(QString* erro) {
    static int estado = 0;  // 0 not tried, 1 ready, 2 failed
    static QString motivo;
    if (estado == 0) {
        ServidorPostgres& s = ServidorPostgres::compartilhado();
        // Set to "failed" before trying, so any failing step leaves 2 and later calls return the
        // saved reason without retrying.
        estado = 2;
        if (!s.ativo()) {
            motivo = QStringLiteral("o PostgreSQL de teste não subiu: ") + s.erro();
        } else if (!s.criarBase(modelo()) ||
                   !s.executar(modelo(), lerArquivoFontes("data/erp/schema-postgres.sql")) ||
                   !s.executar(modelo(), kConfigErp)) {
            motivo = QStringLiteral("o esquema do ERP não carregou no servidor: ") + s.erro();
        } else {
            estado = 1;
        }
    }
    *erro = motivo;
    return estado == 1;
}

}  // namespace

QString novaBaseServidor(QString* erro) {
    static int contador = 0;
    if (!modeloPronto(erro)) return {};
    // The counter grows with each call, so each copy gets its own name.
    const QString nome =
        ServidorPostgres::compartilhado().nomeUnico(QStringLiteral("erp_%1").arg(++contador));
    // Passing the model as the second argument creates the database as a copy of it.
    if (!ServidorPostgres::compartilhado().criarBase(nome, modelo())) {
        *erro = ServidorPostgres::compartilhado().erro();
        return {};
    }
    return nome;
}

}  // namespace tarvo::teste
