/*
 * Binds the stock family hooks: building writes the snapshot into the package file, and receiving
 * imports it by sender and package name.
 */
#include "app/registro_estoque.h"

#include "app/familias.h"
#include "exchange/batch/estoque.h"

namespace tarvo {

void pRegistrarEstoque() {
    GanchosFamilia& g = ganchosFamilia(Familia::Estoque);
    g.construirEstoque = [](const ContextoPacote& ctx) { return fEnviarESTOQUE(ctx.nome, ctx.arquivoMdb); };
    g.receberEstoque = [](const ContextoPacote& ctx) { return fReceberEstoque(ctx.remetente, ctx.nome); };
}

}  // namespace tarvo
