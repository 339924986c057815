// Names from the exchange folder's listing: the validator, the name grammar of every family and
// the classifiers that turn a listing into the names to receive, delete and clear. Whatever the
// listing holds, a name that any parser accepts passes the validator, and the back-to-back lists
// hold only listed names of the family's width.

#include <QStringList>

#include "apoio_fuzz.h"
#include "transport/intake.h"
#include "transport/nome_valido.h"
#include "transport/nomes_pacote.h"

namespace tarvo::fuzz {
namespace {

// Every listed name is tried under each of these package families.
const char* const kTipos[] = {"LOTE", "NOTA", "ESTQ", "TRAN", "TNFE", "PEDD", "SOLI"};

// Unit 2 is this process and unit 1 the head office; unit 4 carries false.
ContextoPacotes contexto() {
    ContextoPacotes c;
    c.unidadeAtual = 2;
    c.unidadeMatriz = 1;
    c.unidades = {{1, true}, {2, true}, {3, true}, {4, false}};
    return c;
}

// A back-to-back list is fixed-width names joined with no separator. With a width of 19, a
// 38-character list splits at 0 and 19 into two names, while 40 characters fails the modulo check.
// Each piece must be a listed, valid name.
void conferirLista(const QString& lista, const QStringList& listagem, const QString& tipo) {
    const int largura = fLarguraNomePacote(tipo);
    exigir(largura > 0 && lista.size() % largura == 0);
    for (int i = 0; i < lista.size(); i += largura) {
        const QString nome = lista.mid(i, largura);
        exigir(listagem.contains(nome) && fNomeArquivoValido(nome));
    }
}

}  // namespace
}  // namespace tarvo::fuzz

using namespace tarvo;
using namespace tarvo::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    semearSePedido([](const QString& pasta) {
        gravar(pasta + "/listagem",
               "01-LOTE00134709.ZIP\n03-LOTE00020202.TRV\n0201-LOTE00134709.TXT\n"
               "0302-LOTE00010000DEFEITO.TXT\n0103-TRAN000000777.ZIP\n0103-TRAN000000777.DEL\n"
               "020103-TRAN000000777.DEL\n02-ESTQ00000005.ZIP\n02-NOTA00030000.ZIP\n../x\nLOGTEMP.TXT\n");
    });
    return 0;
}

// Empty parts are dropped, so blank lines never reach the parsers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QStringList listagem =
        QString::fromUtf8(bytes(dados, tamanho)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const ContextoPacotes c = contexto();
    for (const QString& nome : listagem) {
        const bool valido = fNomeArquivoValido(nome);
        fFormaPacoteSequenciado(nome);
        fFormaPacoteEnderecado(nome);
        for (const char* t : kTipos) {
            const QString tipo = QLatin1String(t);
            if (const auto p = fLerNomePacote(nome, tipo)) {
                // A parsed package must rebuild its name exactly from root and extension, and its
                // file name must parse again under the same family.
                exigir(valido && p->nome == nome && p->raiz() + p->extensao == nome);
                exigir(fLerNomePacote(p->nomeArquivo(), tipo).has_value());
                // Unit 3 answers; both derived names must be valid names themselves.
                const QString resposta = fNomeResposta(3, nome);
                exigir(fNomeArquivoValido(resposta));
                fLerNomeResposta(resposta, tipo);
                const QString defeito = fNomeDefeito(3, nome);
                // For non-deletion packages, the defect name must read back unit 3 and the same
                // root.
                if (!p->exclusao()) {
                    const auto d = fLerNomeDefeito(defeito, tipo);
                    exigir(d && d->unidade == 3 && d->pacote.raiz() == p->raiz());
                }
            }
            // The answer and defect parsers must accept nothing the validator refuses.
            if (const auto r = fLerNomeResposta(nome, tipo)) exigir(valido);
            if (const auto d = fLerNomeDefeito(nome, tipo))
                exigir(valido && fNomeArquivoValido(d->pacote.nome));
        }
    }
    for (const char* t : kTipos) {
        const QString tipo = QLatin1String(t);
        // Both the ",3," filter and an empty filter are exercised.
        conferirLista(fArquivosReceber(listagem, c, tipo, QStringLiteral(",3,")), listagem, tipo);
        conferirLista(fArquivosReceber(listagem, c, tipo, QString()), listagem, tipo);
        // The predicate accepts every number, so no candidate is held back by it.
        conferirLista(fArquivosDeletar(listagem, c, tipo, [](std::int64_t) { return true; }), listagem, tipo);
        for (const QString& n : fRespostasObsoletas(listagem, c, tipo)) exigir(listagem.contains(n));
        // A fixed time keeps the next number the same for a given input.
        if (const auto numero = fProximoNumero(listagem, c, tipo, QTime(10, 47, 9)))
            exigir(!fNomePacoteSequenciado(2, tipo, *numero, QStringLiteral("ZIP")).isEmpty());
        // The listing is passed as both arguments.
        for (const QString& n : fPacotesPropriosObsoletos(listagem, listagem, c, tipo))
            exigir(listagem.contains(n) && fNomeArquivoValido(n));
    }
    return 0;
}
