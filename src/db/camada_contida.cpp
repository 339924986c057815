/*
 * Runs a read-only query on whichever engine the layer uses, and throws if there is no database
 * object. The desktop engine gets the local file and password. The server path opens a connection
 * from vBancoOriginal_Conexao and fills rows and the cortado flag.
 */
#include "db/consulta_contida.h"

#include "db/camada_basedados.h"
#include "db/servidor_pg.h"

namespace tarvo {

deskdb::ResultadoContido CONSULTA_SomenteLeitura(Camada_BaseDados& banco, const QString& vSQL,
                                                 int vLimiteLinhas, int vTimeOut) {
    if (!banco.BancoDados) throw DbError(erro::ObjetoInvalido, descricaoErro(erro::ObjetoInvalido));
    if (banco.TipoBancoDados != 1)
        return deskdb::consultaSomenteLeitura(banco.BancoDados_Local, banco.BancoDados_Senha, vSQL,
                                              vLimiteLinhas, vTimeOut);
    deskdb::ResultadoContido r;
    r.linhas = servidor::ServidorPg::abrir(banco.vBancoOriginal_Conexao)
                   ->consultarSomenteLeitura(vSQL, vLimiteLinhas, vTimeOut, r.cortado);
    return r;
}

}  // namespace tarvo
