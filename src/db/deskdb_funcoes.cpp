// The dialect's functions, registered on every connection. Dates are serials (common/datas.h);
// the built-in date()/instr()/format() of SQLite are replaced for the argument counts the dialect
// uses, because the originals return ISO text, compare case-sensitively and format as printf.

#include "common/datas.h"
#include "common/money.h"
#include "common/vb.h"
#include "db/deskdb_interno.h"

#include <QDate>

#include <cmath>
#include <optional>

namespace tarvo::deskdb {
namespace {

// Errors raised inside functions carry the engine number in front: "deskdb:13 ...".
void erroFuncao(sqlite3_context* ctx, int numero) {
    // The message becomes "deskdb:" plus the number, a space and the description.
    // sqlite3_result_error copies it, so the local byte array may go.
    const QByteArray m = ("deskdb:" + QString::number(numero) + " " + descricaoErro(numero)).toUtf8();
    sqlite3_result_error(ctx, m.constData(), m.size());
}

QString texto(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    // sqlite3_value_bytes is read after sqlite3_value_text, so it counts the bytes of the
    // converted UTF-8 text. A NULL gives a null QString.
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

bool nulo(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL;
}

bool numerico(sqlite3_value* v) {
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

void resultadoTexto(sqlite3_context* ctx, const QString& s) {
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because b is destroyed on return.
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

std::optional<double> dataDeValor(sqlite3_value* v) {
    // A number is taken as a serial as it stands. Text is trimmed and parsed by CVDate, which
    // gives nullopt when the text is not a date.
    if (numerico(v)) return sqlite3_value_double(v);
    return CVDate(texto(v).trimmed());
}

void fCVDate(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    const auto d = dataDeValor(a[0]);
    if (!d) return erroFuncao(ctx, erro::TipoIncompativel);
    sqlite3_result_double(ctx, *d);
}

void fCDbl(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    // csng is also registered to this function, so it yields a double, not a narrower type.
    if (numerico(a[0])) return sqlite3_result_double(ctx, sqlite3_value_double(a[0]));
    const auto d = numeroDeTexto(texto(a[0]));
    if (!d) return erroFuncao(ctx, erro::TipoIncompativel);
    sqlite3_result_double(ctx, *d);
}

double arredondarPar(double x) {
    // Ties go to the even neighbour: CLng(2.5) gives 2 and CLng(3.5) gives 4. cint shares this
    // path.
    return std::nearbyint(x);
}  // default FE_TONEAREST = half to even

void fCLng(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    std::optional<double> d =
        numerico(a[0]) ? std::optional<double>(sqlite3_value_double(a[0])) : numeroDeTexto(texto(a[0]));
    if (!d) return erroFuncao(ctx, erro::TipoIncompativel);
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(arredondarPar(*d)));
}

void fCCur(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    std::optional<double> d =
        numerico(a[0]) ? std::optional<double>(sqlite3_value_double(a[0])) : numeroDeTexto(texto(a[0]));
    if (!d) return erroFuncao(ctx, erro::TipoIncompativel);
    // The value is rounded through Money, but the result is still stored as a double.
    sqlite3_result_double(ctx, Money::deDouble(*d).paraDouble());
}

void fCStr(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    // The value comes back as SQLite's text form of it, so a number becomes its printed digits.
    resultadoTexto(ctx, texto(a[0]));
}

void fDateValue(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    const auto d = dataDeValor(a[0]);
    if (!d) return erroFuncao(ctx, erro::TipoIncompativel);
    // The floor drops the time-of-day fraction: 45000.75 gives 45000.
    sqlite3_result_double(ctx, std::floor(*d));
}

void fDate(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_double(ctx, Date());
}
void fNow(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_double(ctx, Now());
}
void fTime(sqlite3_context* ctx, int, sqlite3_value**) {
    const double n = Now();
    // Returns only the fractional, time-of-day part of Now().
    sqlite3_result_double(ctx, n - std::floor(n));
}

// A letter d, m, y, h, n or s in either case makes the pattern a date pattern. "dd/mm" is a date
// pattern and "0.00" is a number pattern.
bool padraoDeData(const QString& p) {
    for (QChar c : p) {
        const QChar u = c.toLower();
        if (u == 'd' || u == 'm' || u == 'y' || u == 'h' || u == 'n' || u == 's') return true;
    }
    return false;
}

void fFormat(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    const QString padrao = texto(a[1]);
    if (padraoDeData(padrao)) {
        const auto d = dataDeValor(a[0]);
        // A date pattern applied to a value that is not a date returns the value's text unchanged
        // rather than an error.
        if (!d) return resultadoTexto(ctx, texto(a[0]));
        return resultadoTexto(ctx, FormatData(*d, padrao));
    }
    std::optional<double> d =
        numerico(a[0]) ? std::optional<double>(sqlite3_value_double(a[0])) : numeroDeTexto(texto(a[0]));
    // A value that is not a number, or an empty pattern, also returns the text unchanged.
    if (!d || padrao.isEmpty()) return resultadoTexto(ctx, texto(a[0]));
    resultadoTexto(ctx, FormatNumero(*d, padrao));
}

void fVal(sqlite3_context* ctx, int, sqlite3_value** a) {
    // Unlike the other conversions, a NULL raises error 94 instead of giving NULL.
    if (nulo(a[0])) return erroFuncao(ctx, 94);
    sqlite3_result_double(ctx, Val(texto(a[0])));
}

void fMid(sqlite3_context* ctx, int n, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    const int inicio = sqlite3_value_int(a[1]);
    // n is the argument count. With two arguments, -1 is passed as the length. A start below 1, or
    // a negative explicit length, raises error 5.
    const int tamanho = n > 2 ? sqlite3_value_int(a[2]) : -1;
    if (inicio < 1 || (n > 2 && tamanho < 0)) return erroFuncao(ctx, 5);
    resultadoTexto(ctx, Mid(texto(a[0]), inicio, tamanho));
}

void fLeft(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    // A negative count is clamped to 0, which gives an empty string.
    resultadoTexto(ctx, texto(a[0]).left(std::max(0, sqlite3_value_int(a[1]))));
}

void fRight(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    resultadoTexto(ctx, texto(a[0]).right(std::max(0, sqlite3_value_int(a[1]))));
}

// InStr([inicio,] texto, procura): 1-based, without regard to case.
void fInStr(sqlite3_context* ctx, int n, sqlite3_value** a) {
    int inicio = 1;
    int i = 0;
    // With three arguments the first is the start, and the two texts move one slot right. A NULL
    // start reads as 0 and raises error 5.
    if (n >= 3) {
        inicio = sqlite3_value_int(a[0]);
        i = 1;
    }
    if (nulo(a[i]) || nulo(a[i + 1])) return sqlite3_result_null(ctx);
    if (inicio < 1) return erroFuncao(ctx, 5);
    sqlite3_result_int(ctx, InStr(inicio, texto(a[i]), texto(a[i + 1]), true));
}

void fLen(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    // Counts UTF-16 code units of the QString, not bytes.
    sqlite3_result_int(ctx, static_cast<int>(texto(a[0]).size()));
}

void fUCase(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    resultadoTexto(ctx, texto(a[0]).toUpper());
}

void fLCase(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    resultadoTexto(ctx, texto(a[0]).toLower());
}

void fInt(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    // Int floors and Fix truncates: for -2.5, Int gives -3 and Fix gives -2.
    sqlite3_result_double(ctx, std::floor(sqlite3_value_double(a[0])));
}

void fFix(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, std::trunc(sqlite3_value_double(a[0])));
}

void fNz(sqlite3_context* ctx, int n, sqlite3_value** a) {
    // A non-NULL value is returned as it is. Otherwise the second argument is returned, or integer
    // 0 when there is none.
    if (!nulo(a[0])) return sqlite3_result_value(ctx, a[0]);
    if (n > 1) return sqlite3_result_value(ctx, a[1]);
    sqlite3_result_int(ctx, 0);
}

// Parte is fixed at compile time. registrarFuncoes maps year to 0 and so on up to weekday at 6.
template <int Parte>
void fParteData(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[0])) return sqlite3_result_null(ctx);
    const auto d = dataDeValor(a[0]);
    if (!d) return erroFuncao(ctx, erro::TipoIncompativel);
    const QDateTime dt = dataHoraDeSerial(*d);
    int r = 0;
    switch (Parte) {
        case 0:
            r = dt.date().year();
            break;
        case 1:
            r = dt.date().month();
            break;
        case 2:
            r = dt.date().day();
            break;
        case 3:
            r = dt.time().hour();
            break;
        case 4:
            r = dt.time().minute();
            break;
        case 5:
            r = dt.time().second();
            break;
        default:
            // Qt numbers Monday 1 to Sunday 7, so %7+1 turns Sunday 7 into 1, Monday into 2 and
            // Saturday into 7.
            r = dt.date().dayOfWeek() % 7 + 1;
            break;  // Sunday = 1
    }
    sqlite3_result_int(ctx, r);
}

void fDateAdd(sqlite3_context* ctx, int, sqlite3_value** a) {
    if (nulo(a[2])) return sqlite3_result_null(ctx);
    const auto d = dataDeValor(a[2]);
    if (!d) return erroFuncao(ctx, erro::TipoIncompativel);
    // Only a NULL date gives NULL. The interval text and count go to DateAdd.
    sqlite3_result_double(ctx, DateAdd(texto(a[0]), sqlite3_value_double(a[1]), *d));
}

void fDateSerial(sqlite3_context* ctx, int, sqlite3_value** a) {
    // Starts from 1 January and adds months-1, then days-1, so values out of range roll over.
    // (2020, 13, 1) gives 1 January 2021, and day 0 gives the last day of the previous month. An
    // invalid date, such as year 0, raises error 5.
    QDate base(sqlite3_value_int(a[0]), 1, 1);
    base = base.addMonths(sqlite3_value_int(a[1]) - 1).addDays(sqlite3_value_int(a[2]) - 1);
    if (!base.isValid()) return erroFuncao(ctx, 5);
    sqlite3_result_double(ctx, serialDeData(base));
}

// Readable form of a stored serial, for people looking at a file with other tools.
void fFmt(sqlite3_context* ctx, int, sqlite3_value** a) {
    // Anything that is not a number, including text and NULL, passes through untouched.
    if (!numerico(a[0])) return sqlite3_result_value(ctx, a[0]);
    resultadoTexto(ctx, FormatData(sqlite3_value_double(a[0]), QStringLiteral("dd/mm/yyyy hh:nn:ss")));
}

// One row of the registration table: the SQL name, its exact argument count, the C function and
// whether it may be treated as deterministic.
struct Registro {
    const char* nome;
    int argumentos;
    void (*f)(sqlite3_context*, int, sqlite3_value**);
    bool deterministica;
};

}  // namespace

void registrarFuncoes(sqlite3* db) {
    // A name with two argument counts, such as mid, instr or nz, is registered as two separate
    // functions. date, now and time read the clock, so they are not marked deterministic and
    // SQLite does not reuse their results.
    static const Registro funcoes[] = {
        {"cvdate", 1, fCVDate, true},
        {"cdate", 1, fCVDate, true},
        {"cdbl", 1, fCDbl, true},
        {"csng", 1, fCDbl, true},
        {"clng", 1, fCLng, true},
        {"cint", 1, fCLng, true},
        {"ccur", 1, fCCur, true},
        {"cstr", 1, fCStr, true},
        {"datevalue", 1, fDateValue, true},
        {"date", 0, fDate, false},
        {"now", 0, fNow, false},
        {"time", 0, fTime, false},
        {"format", 2, fFormat, true},
        {"val", 1, fVal, true},
        {"mid", 2, fMid, true},
        {"mid", 3, fMid, true},
        {"instr", 2, fInStr, true},
        {"instr", 3, fInStr, true},
        {"len", 1, fLen, true},
        {"ucase", 1, fUCase, true},
        {"lcase", 1, fLCase, true},
        {"ddb_left", 2, fLeft, true},
        {"ddb_right", 2, fRight, true},
        {"int", 1, fInt, true},
        {"fix", 1, fFix, true},
        {"nz", 1, fNz, true},
        {"nz", 2, fNz, true},
        {"year", 1, fParteData<0>, true},
        {"month", 1, fParteData<1>, true},
        {"day", 1, fParteData<2>, true},
        {"hour", 1, fParteData<3>, true},
        {"minute", 1, fParteData<4>, true},
        {"second", 1, fParteData<5>, true},
        {"weekday", 1, fParteData<6>, true},
        {"dateadd", 3, fDateAdd, true},
        {"dateserial", 3, fDateSerial, true},
        {"deskdb_fmt", 1, fFmt, true},
    };
    for (const auto& r : funcoes) {
        // SQLITE_UTF8 makes text arguments arrive as UTF-8, the form that texto decodes.
        const int flags = SQLITE_UTF8 | (r.deterministica ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, r.nome, r.argumentos, flags, nullptr, r.f, nullptr, nullptr, nullptr);
    }
}

}  // namespace tarvo::deskdb
