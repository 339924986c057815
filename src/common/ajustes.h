#pragma once
// The settings file "TarvoOn.ini" in the program folder (mode 0600). It holds every secret and
// fixed value that the module would otherwise build in, each with a default, and is read by
// both programs. Values are never written to the history, to error texts or to logs.

#include <QString>
#include <QStringList>

namespace tarvo {

struct Ajustes {
    // [modulo]
    QString senhaModulo;             // password of OnLine.mdb and of every package (7 lower-case letters)
    QString chaveCifra;              // key of the text cipher (7 upper-case letters)
    int senhaDeslocamentoImpar = 0;  // password scrambling: offset at odd positions (1st, 3rd, ...)
    int senhaDeslocamentoPar = 0;    // and at even positions
    QString codigoMestre;            // the maker's code accepted beside the password of the day ("" = none)
    QString segredoServico;          // key of the daily service code that reveals folder mode ("" = never)
    // [erp]
    QStringList senhasErp;  // ERP database passwords; the first is the current one, the rest older versions
    // [ftp]
    QString ftpTls;           // "off" | "try" | "require"
    QString provedorDominio;  // hosting provider's domain: its accounts have the base folder under "www/"
    QString usuarioEspecial;  // user name that also gets the "www/" base folder
    // fallback connections when the connection directory cannot be reached
    QString reservaHost1, reservaUsuario1, reservaSenha1;
    QString reservaHost2, reservaUsuario2, reservaSenha2;
    // [web]
    QString siteFabricante;        // maker's web host (update pages, connection directory)
    QString wsEndereco;            // base address of the connection directory service
    QString wsChave;               // key of the web-service cipher
    QStringList relogioEnderecos;  // reference-clock pages, tried in order
    // [assinaturas]
    QString chavePublicaAtualizacao;  // Ed25519 public key (base64, one line) for update files
    QString chavePublicaComandos;     // Ed25519 public key (base64, one line) for remote command files
    // [pacotes]
    int tamanhoMaximoMb = 0;  // largest file an archive may unpack to; a larger member is refused unwritten

    static Ajustes padrao();
};

// Reads "TarvoOn.ini" of the folder; keys that are absent take their defaults; a missing file
// gives the defaults. Sets the process-wide instance returned by ajustes().
const Ajustes& carregarAjustes(const QString& pastaSistema);
// Writes the whole file (temporary name, rename, mode 0600). Returns false on failure.
bool gravarAjustes(const QString& pastaSistema, const Ajustes& a);
// The process-wide settings (the defaults until carregarAjustes runs).
const Ajustes& ajustes();
// Replaces the process-wide settings (start-up and tests).
void definirAjustes(const Ajustes& a);

// Checks the values that would make the module misbehave (empty cipher key, ...).
// Returns "" when all is well, else a message for the operator.
QString validarAjustes(const Ajustes& a);

}  // namespace tarvo
