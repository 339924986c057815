// The listing formats, the name gate and the order in which packages are received.

#include <gtest/gtest.h>

#include <random>

#include "common/vb.h"
#include "transport/listagem_ftp.h"
#include "transport/nome_valido.h"

namespace tarvo {
namespace {

// Blanks and semicolons pass. Empty, . and .., any slash or backslash, and control characters such
// as NUL, tab, U+0085 or CR LF are refused. A refused CR LF can never add a second command to an
// FTP line.
TEST(NomeValido, SoNomesSimplesPassam) {
    struct Caso {
        QString nome;
        bool valido;
    } casos[] = {
        {"01-LOTE00010000.ZIP", true},
        {"0102-TRAN000000123.ZIP", true},
        {"a b;c.txt", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x-LOTE00010000.ZIP", false},
        {"a/b", false},
        {"a\\b", false},
        {QString("a") + QChar(0) + "b", false},
        {"a\r\nDELE x", false},
        {"tab\there", false},
        {QString("x") + QChar(0x85), false},
    };
    for (const auto& c : casos) EXPECT_EQ(fNomeArquivoValido(c.nome), c.valido) << c.nome.toStdString();
}

// Exact widths are required: one digit short, a letter in place of a unit digit, or an extension
// one character too long fails. A sequenced name does not pass as an addressed one.
TEST(NomeValido, FormasDosPacotes) {
    EXPECT_TRUE(fFormaPacoteSequenciado("01-LOTE00134709.ZIP"));
    EXPECT_FALSE(fFormaPacoteSequenciado("01-LOTE0013470.ZIP"));
    EXPECT_FALSE(fFormaPacoteSequenciado("1A-LOTE00134709.ZIP"));
    EXPECT_FALSE(fFormaPacoteSequenciado("01-LOTE00134709.ZIPX"));
    EXPECT_TRUE(fFormaPacoteEnderecado("0102-TRAN000000123.ZIP"));
    EXPECT_FALSE(fFormaPacoteEnderecado("0102-TRAN00000012X.ZIP"));
    EXPECT_FALSE(fFormaPacoteEnderecado("01-LOTE00134709.ZIP"));
}

TEST(Listagem, LinhasMLSD) {
    // The facts end at "; ", the blank inside the name is kept, and the trailing CR is dropped.
    auto e = fLerLinhaMLSD("modify=20240305140709;perm=r;size=4294967396;type=file;unique=8; a b.zip\r");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->nome, "a b.zip");
    const ArquivoFTP a = fRegistroArquivo(*e);
    // Nome is upper-cased while NomeOriginal keeps the server's spelling, which is the one needed
    // to address the file on the server.
    EXPECT_EQ(a.Nome, "A B.ZIP");
    EXPECT_EQ(a.NomeOriginal, "a b.zip");
    // The size is 4294967396, that is 2^32 + 100, and keeps only its low 32 bits, giving 100.
    EXPECT_EQ(a.Tamanho, 100);  // the low 32 bits of 2^32 + 100
    EXPECT_EQ(a.Data, "05/03/2024");
    EXPECT_EQ(a.Hora, "14:07");
    // Directories, cdir entries, symbolic links and lines without facts give no entry at all.
    EXPECT_FALSE(fLerLinhaMLSD("type=dir;modify=20240305140709; Html"));
    EXPECT_FALSE(fLerLinhaMLSD("type=cdir; ."));
    EXPECT_FALSE(fLerLinhaMLSD("type=OS.unix=symlink;size=3; ligacao"));
    EXPECT_FALSE(fLerLinhaMLSD("semfatos"));
}

TEST(Listagem, LinhasLISTUnixEDOS) {
    // Today is fixed so the year guess for Unix lines that show a time instead of a year is the
    // same on every run.
    const QDate hoje(2024, 3, 10);
    struct Caso {
        QString linha;
        QString nome, data, hora;
        std::int32_t tamanho;
    } casos[] = {
        {"-rw-r--r--   1 loja  loja   123456 Mar  5 14:07 01-LOTE00010000.ZIP", "01-LOTE00010000.ZIP",
         "05/03/2024", "14:07", 123456},
        // a time instead of a year and a date ahead of today: last year
        {"-rw-r--r--   1 loja  loja   10 Dec 24 09:30 natal.txt", "natal.txt", "24/12/2023", "09:30", 10},
        {"-rw-r--r--   1 loja  loja   10 Jan 02  2019 velho.txt", "velho.txt", "02/01/2019", "00:00", 10},
        // no group column, blanks inside the name
        {"-rw-r--r-- 1 ftp 77 Mar 01 00:01 com espaco.txt", "com espaco.txt", "01/03/2024", "00:01", 77},
        {"03-05-24  02:07PM                 2048 01-NOTA00020000.ZIP", "01-NOTA00020000.ZIP", "05/03/2024",
         "14:07", 2048},
        {"12-31-99  12:15AM                    1 fim.txt", "fim.txt", "31/12/1999", "00:15", 1},
    };
    for (const auto& c : casos) {
        auto e = fLerLinhaLIST(c.linha, hoje);
        ASSERT_TRUE(e) << c.linha.toStdString();
        const ArquivoFTP a = fRegistroArquivo(*e);
        EXPECT_EQ(a.NomeOriginal, c.nome);
        EXPECT_EQ(a.Data, c.data) << c.linha.toStdString();
        EXPECT_EQ(a.Hora, c.hora) << c.linha.toStdString();
        EXPECT_EQ(a.Tamanho, c.tamanho);
    }
    // A directory, a link, a DOS <DIR> line and a total line each give no entry.
    EXPECT_FALSE(fLerLinhaLIST("drwxr-xr-x   2 loja loja 4096 Mar  5 14:07 Html", hoje));
    EXPECT_FALSE(fLerLinhaLIST("lrwxrwxrwx   1 loja loja    4 Mar  5 14:07 l -> x", hoje));
    EXPECT_FALSE(fLerLinhaLIST("03-05-24  02:07PM       <DIR>          pasta", hoje));
    EXPECT_FALSE(fLerLinhaLIST("total 12", hoje));
}

// Builds a record that uses the name as both listed and original name, with size 1, since the
// ordering looks only at name, date and time.
ArquivoFTP reg(const QString& nome, const QString& data, const QString& hora) {
    return ArquivoFTP{nome, 1, data, hora, nome};
}

QStringList nomes(const std::vector<ArquivoFTP>& v) {
    QStringList r;
    for (const auto& a : v) r << a.Nome;
    return r;
}

// The ordering exactly as the steps read: scans restarted from the start after every change.
void ordenarLiteral(std::vector<ArquivoFTP>& v) {
    // A name counts as a batch or note when LOTE or NOTA appears anywhere in it, and as an archive
    // when it ends in TRV or ZIP.
    auto lote = [](const QString& n) { return n.contains("LOTE") || n.contains("NOTA"); };
    auto fim = [](const QString& n) { return n.endsWith("TRV") || n.endsWith("ZIP"); };
    // Compares real dates and then times, so 02/01/2024 comes after 31/12/2023 even though it is
    // smaller as text.
    auto depois = [](const ArquivoFTP& a, const ArquivoFTP& b) {
        const QDate da = QDate::fromString(a.Data, "dd/MM/yyyy"),
                    db = QDate::fromString(b.Data, "dd/MM/yyyy");
        if (da != db) return da > db;
        return QTime::fromString(a.Hora, "hh:mm") > QTime::fromString(b.Hora, "hh:mm");
    };
    // First pass: swaps adjacent batch/note pairs that are out of time order, starting over from
    // the front after every swap. A non-batch name is never compared, so it stays where it is and
    // splits the list into runs.
    for (bool troca = true; troca;) {
        troca = false;
        for (size_t i = 0; i + 1 < v.size(); ++i)
            if (lote(v[i].Nome) && lote(v[i + 1].Nome) && depois(v[i], v[i + 1])) {
                std::swap(v[i], v[i + 1]);
                troca = true;
                break;
            }
    }
    // Second pass: for each batch/note archive j, it looks further on for an archive of the same
    // unit (characters 1-2, read with the 1-based Mid) containing the same tag (characters 4-7)
    // with a lower sequence (characters 8-15). That archive is moved in front of j and the scan
    // starts again. Example: 01-LOTE00134709 ahead of 01-LOTE00120000 gives 134709 > 120000, so
    // 120000 moves first.
    for (bool move = true; move;) {
        move = false;
        for (size_t j = 0; j < v.size() && !move; ++j) {
            if (!fim(v[j].Nome) || !lote(v[j].Nome)) continue;
            const double un = Val(Mid(v[j].Nome, 1, 2));
            const QString tag = Mid(v[j].Nome, 4, 4);
            const double seq = Val(Mid(v[j].Nome, 8, 8));
            for (size_t k = j + 1; k < v.size(); ++k) {
                // The tag is matched by contains, not equality, so a name such as 01-NOTALOTE… can
                // be a candidate for a LOTE entry as well as for a NOTA one.
                if (!fim(v[k].Nome) || !v[k].Nome.contains(tag) || Val(Mid(v[k].Nome, 1, 2)) != un) continue;
                if ((tag == "LOTE" || tag == "NOTA") && seq > Val(Mid(v[k].Nome, 8, 8))) {
                    ArquivoFTP m = v[k];
                    // The later record is taken out and inserted at j. Everything from j up to its
                    // old place shifts one step back, and no time order is applied again.
                    v.erase(v.begin() + static_cast<long>(k));
                    v.insert(v.begin() + static_cast<long>(j), m);
                    move = true;
                    break;
                }
            }
        }
    }
}

TEST(Ordenacao, ExemploDaTrocaDeLotes) {
    // Two batches of unit 1, the higher sequence with the earlier time, and a batch of unit 2
    // between them in time: the time pass gives 134709, 010000, 120000 and the sequence pass
    // brings 120000 to the front.
    std::vector<ArquivoFTP> v = {reg("01-LOTE00134709.ZIP", "05/03/2024", "10:00"),
                                 reg("02-LOTE00010000.ZIP", "05/03/2024", "10:30"),
                                 reg("01-LOTE00120000.ZIP", "05/03/2024", "11:00")};
    // Reversing makes the input start at 11:00, 10:30, 10:00, so the time pass has work to do
    // before the sequence pass.
    std::reverse(v.begin(), v.end());
    pOrdenarArquivos(v);
    EXPECT_EQ(nomes(v), QStringList({"01-LOTE00120000.ZIP", "01-LOTE00134709.ZIP", "02-LOTE00010000.ZIP"}));
}

TEST(Ordenacao, DatasComoDatasEOutrosNomesNoLugar) {
    std::vector<ArquivoFTP> v = {
        reg("03-NOTA00020000.ZIP", "02/01/2024", "08:00"),  // later day, earlier text "02/01" < "31/12"
        reg("03-NOTA00010000.ZIP", "31/12/2023", "23:59"),
        reg("0301-TRAN000000001.ZIP", "01/01/2020", "00:00"),  // not a batch or note: stays third
        reg("04-LOTE00050000.ZIP", "05/03/2024", "10:00"),
        reg("04-LOTE00050000.TXT", "01/03/2024", "10:00"),  // a batch name, but no sequence pass
    };
    // The TRAN record sits between the notes and the batches and is never compared, so it stays
    // third. The two LOTE names go by date because .TXT is not an archive and gets no sequence
    // pass.
    pOrdenarArquivos(v);
    EXPECT_EQ(nomes(v), QStringList({"03-NOTA00010000.ZIP", "03-NOTA00020000.ZIP", "0301-TRAN000000001.ZIP",
                                     "04-LOTE00050000.TXT", "04-LOTE00050000.ZIP"}));
}

TEST(Ordenacao, IgualAosPassosLiteraisEmListasAleatorias) {
    // The fixed seed makes all 300 rounds repeat exactly, so a failing round number can be
    // reproduced.
    std::mt19937 g(20240305);
    // The near-miss forms are here so the literal steps and pOrdenarArquivos must agree on those
    // names too: responses, DEFEITO reports, NOTALOTE names and addressed transfers. %1 is filled
    // twice with the same unit in the TRAN form.
    const QStringList formas = {"%1-LOTE%2.ZIP",     "%1-NOTA%2.ZIP",       "%1-LOTE%2.TRV",
                                "%1-ESTQ%2.ZIP",     "%1%1-TRAN0%2.ZIP",    "05%1-LOTE%2.TXT",
                                "%1-NOTALOTE%2.ZIP", "%1-LOTE%2DEFEITO.TXT"};
    for (int rodada = 0; rodada < 300; ++rodada) {
        std::vector<ArquivoFTP> v;
        const int n = 1 + static_cast<int>(g() % 40);
        for (int i = 0; i < n; ++i) {
            // Only units 01-03, sequences 0-59, three days and half-hour times are used, so equal
            // units, dates and times are frequent and tie handling gets exercised.
            const QString nome = formas[static_cast<int>(g() % formas.size())]
                                     .arg(1 + g() % 3, 2, 10, QChar('0'))
                                     .arg(g() % 60, 8, 10, QChar('0'));
            v.push_back(reg(nome, QString("%1/03/2024").arg(1 + g() % 3, 2, 10, QChar('0')),
                            QString("%1:%2").arg(g() % 3 + 10).arg(g() % 2 * 30, 2, 10, QChar('0'))));
        }
        auto esperado = v;
        ordenarLiteral(esperado);
        pOrdenarArquivos(v);
        // Names are compared first for a readable failure, then whole records to catch any field
        // mixed up while moving. ASSERT stops at the first round that differs.
        ASSERT_EQ(nomes(v), nomes(esperado)) << "rodada " << rodada;
        ASSERT_EQ(v, esperado);
    }
}

}  // namespace
}  // namespace tarvo
