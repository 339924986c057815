#pragma once
// Inner pieces of the server engine shared by its source files (not for callers).

#include "db/reescritor.h"
#include "db/servidor_pg.h"

#include <QMetaType>
#include <QString>

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <vector>

namespace tarvo::servidor::interno {

// Field and parameter types, by the server's type numbers.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700,
              kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114,
              kTimestamptz = 1184, kNumeric = 1700;

struct LiberaResultado {
    void operator()(PGresult* r) const { PQclear(r); }
};

// A savepoint around one command inside a workspace transaction, so the command's failure undoes
// the command and not the transaction: rolled back to (and released) unless confirmed. Outside a
// transaction it does nothing; with the connection lost there is nothing left to undo.
class PontoSalvamento {
  public:
    PontoSalvamento(PGconn* con, const char* nome, bool naTransacao)
        : con_(naTransacao ? con : nullptr), nome_(nome) {
        if (con_) executar("SAVEPOINT " + nome_);
    }
    ~PontoSalvamento() { terminar(false); }
    PontoSalvamento(const PontoSalvamento&) = delete;
    PontoSalvamento& operator=(const PontoSalvamento&) = delete;

    void confirmar() { terminar(true); }

  private:
    void terminar(bool confirmado) {
        if (con_ && PQstatus(con_) == CONNECTION_OK)
            executar(confirmado ? "RELEASE SAVEPOINT " + nome_
                                : "ROLLBACK TO SAVEPOINT " + nome_ + "; RELEASE SAVEPOINT " + nome_);
        con_ = nullptr;
    }
    void executar(const QByteArray& sql) { PQclear(PQexec(con_, sql.constData())); }

    PGconn* con_;
    QByteArray nome_;
};

using deskdb::ehNomeSimples;
using deskdb::nomeServidor;
QString semColchetes(QString nome);

// numeric(19,4) is the server's currency.
inline bool ehMoeda(Oid tipo, int modificador) {
    return tipo == kNumeric && modificador >= 4 && ((modificador - 4) & 0xffff) == 4;
}

// A yes/no column: the server keeps bits as smallint 0/1, and the ERP's schema gives each of them,
// and no other smallint column, the default 0. A column whose comment is "BIT" is one too, so an
// installation can mark a bit that has no default.
inline bool ehColunaBit(Oid tipo, const QString& padrao, const QString& comentario) {
    if (tipo != kInt2) return false;
    return padrao.trimmed() == QLatin1String("0") || padrao.trimmed() == QLatin1String("(0)") ||
           comentario.trimmed().compare(QLatin1String("BIT"), Qt::CaseInsensitive) == 0;
}

// A statement's parameter values as libpq takes them, each written by its parameter's server type
// (tipo(i) = 0 when unknown: the value's own kind decides).
struct ValoresParametros {
    template <typename Tipo>
    ValoresParametros(const deskdb::Parametros& parametros, int quantidade, Tipo tipo) {
        textos.reserve(quantidade);
        for (int i = 0; i < quantidade; ++i) {
            bool binario = false;
            textos.push_back(textoParametro(parametros[i], tipo(i), binario));
            valores.push_back(textos.back() ? textos.back()->constData() : nullptr);
            tamanhos.push_back(textos.back() ? static_cast<int>(textos.back()->size()) : 0);
            formatos.push_back(binario ? 1 : 0);
        }
    }
    std::vector<std::optional<QByteArray>> textos;
    std::vector<const char*> valores;
    std::vector<int> tamanhos, formatos;
};

}  // namespace tarvo::servidor::interno

namespace tarvo::servidor {
struct ServidorPg::Resultado {
    std::unique_ptr<PGresult, interno::LiberaResultado> r;
};
}  // namespace tarvo::servidor
