/*
 * Loads and saves the module's settings as an INI file through QSettings, driven by one table that
 * maps each key to a text, list or number member of Ajustes. Loading starts from padrao() and
 * overwrites only the keys present, then stores the result in the process-wide record that
 * ajustes() and definirAjustes share. Saving writes every key of the same table to a temporary
 * file and renames it into place. validarAjustes is separate: callers run it on the loaded values
 * to get a message for the operator.
 */
#include "common/ajustes.h"

#include <QFile>
#include <QSettings>

#include "common/arquivos.h"
#include "common/estado_processo.h"

namespace tarvo {

namespace {

constexpr const char* kArquivoAjustes = "TarvoOn.ini";

Ajustes& atual() {
    return estadoComum().ajustes;
}

// Accepts a folder with or without a trailing slash: "/opt/tarvo" and "/opt/tarvo/" both give
// "/opt/tarvo/TarvoOn.ini".
QString caminhoAjustes(const QString& pasta) {
    QString p = pasta;
    if (!p.endsWith('/')) p += '/';
    return p + kArquivoAjustes;
}

// One row of the file: section/key and the member it fills. Lists are stored comma-separated.
struct Campo {
    const char* chave;
    // Each row of kCampos sets exactly one of the three member pointers and leaves the others
    // null; loading and saving test each pointer to pick the conversion.
    QString Ajustes::*texto = nullptr;
    QStringList Ajustes::*lista = nullptr;
    int Ajustes::*numero = nullptr;
};

const Campo kCampos[] = {
    {"modulo/senha", &Ajustes::senhaModulo},
    {"modulo/chave_cifra", &Ajustes::chaveCifra},
    {"modulo/senha_deslocamento_impar", nullptr, nullptr, &Ajustes::senhaDeslocamentoImpar},
    {"modulo/senha_deslocamento_par", nullptr, nullptr, &Ajustes::senhaDeslocamentoPar},
    {"modulo/codigo_mestre", &Ajustes::codigoMestre},
    {"modulo/segredo_servico", &Ajustes::segredoServico},
    {"erp/senhas", nullptr, &Ajustes::senhasErp},
    {"ftp/tls", &Ajustes::ftpTls},
    {"ftp/provedor_dominio", &Ajustes::provedorDominio},
    {"ftp/usuario_especial", &Ajustes::usuarioEspecial},
    {"ftp/reserva_host1", &Ajustes::reservaHost1},
    {"ftp/reserva_usuario1", &Ajustes::reservaUsuario1},
    {"ftp/reserva_senha1", &Ajustes::reservaSenha1},
    {"ftp/reserva_host2", &Ajustes::reservaHost2},
    {"ftp/reserva_usuario2", &Ajustes::reservaUsuario2},
    {"ftp/reserva_senha2", &Ajustes::reservaSenha2},
    {"web/site_fabricante", &Ajustes::siteFabricante},
    {"web/ws_endereco", &Ajustes::wsEndereco},
    {"web/ws_chave", &Ajustes::wsChave},
    {"web/relogio_enderecos", nullptr, &Ajustes::relogioEnderecos},
    {"assinaturas/chave_publica_atualizacao", &Ajustes::chavePublicaAtualizacao},
    {"assinaturas/chave_publica_comandos", &Ajustes::chavePublicaComandos},
    {"pacotes/tamanho_maximo_mb", nullptr, nullptr, &Ajustes::tamanhoMaximoMb},
};

}  // namespace

Ajustes Ajustes::padrao() {
    Ajustes a;
    a.senhaModulo = "tarvoon";
    a.chaveCifra = "TARVOKY";
    a.senhaDeslocamentoImpar = 3;
    a.senhaDeslocamentoPar = 7;
    a.codigoMestre = "73";
    a.segredoServico = "TARVOSV";
    a.senhasErp = {"tarvoerp", "tarvo2k"};
    a.ftpTls = "off";
    a.provedorDominio = "hospedagem.example";
    a.usuarioEspecial = "VOLKAST";
    a.reservaHost1 = "ftp.tarvo.example";
    a.reservaUsuario1 = "tarvoonline";
    a.reservaSenha1 = "trv0nl1n3x9z";
    a.reservaHost2 = "ftp.hospedagem.example";
    a.reservaUsuario2 = "tarvoreserva";
    a.reservaSenha2 = "reserva2";
    a.siteFabricante = "www.tarvo.example";
    a.wsEndereco = "http://www.tarvo.example/ws";
    a.wsChave = "TARVOWS";
    a.relogioEnderecos = {"http://www.tarvo.example/hora.asp", "http://pool.ntp.example/hora"};
    // The largest real package (an initial load of a big network) is a few hundred megabytes.
    a.tamanhoMaximoMb = 4096;
    return a;
}

// A key that is present but empty still replaces the default, so an empty cipher key or password
// reaches validarAjustes, which reports it.
const Ajustes& carregarAjustes(const QString& pastaSistema) {
    Ajustes a = Ajustes::padrao();
    const QString caminho = caminhoAjustes(pastaSistema);
    if (QFile::exists(caminho)) {
        QSettings s(caminho, QSettings::IniFormat);
        for (const Campo& c : kCampos) {
            if (!s.contains(c.chave)) continue;
            const QVariant v = s.value(c.chave);
            if (c.texto) a.*(c.texto) = v.toString();
            if (c.lista) {
                QStringList l = v.toStringList();
                // QSettings splits an unquoted comma list itself, but a quoted one arrives as a
                // single string, so "a, b" in quotes becomes the two trimmed entries "a" and "b"
                // here.
                if (l.size() == 1) l = l.first().split(',', Qt::SkipEmptyParts);
                for (QString& x : l) x = x.trimmed();
                a.*(c.lista) = l;
            }
            // A value that is not a number converts to 0; for pacotes/tamanho_maximo_mb
            // validarAjustes then refuses it.
            if (c.numero) a.*(c.numero) = v.toInt();
        }
    }
    // The shared record is replaced in one assignment after all keys are read; references returned
    // earlier by ajustes() see the new values.
    atual() = a;
    return atual();
}

bool gravarAjustes(const QString& pastaSistema, const Ajustes& a) {
    const QString caminho = caminhoAjustes(pastaSistema);
    const QString temporario = caminho + ".tmp";
    // A temporary left by an earlier failed save is discarded so the new file starts empty.
    QFile::remove(temporario);
    {
        // Created empty with owner-only permissions before any secret is written into it.
        QFile f(temporario);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    {
        // The file QSettings fills already exists with the owner-only mode set above.
        QSettings s(temporario, QSettings::IniFormat);
        for (const Campo& c : kCampos) {
            if (c.texto) s.setValue(c.chave, a.*(c.texto));
            // Lists are joined with commas, which loading splits again: {"a", "b"} is written as
            // the value "a,b" and read back as two entries.
            if (c.lista) s.setValue(c.chave, (a.*(c.lista)).join(','));
            if (c.numero) s.setValue(c.chave, a.*(c.numero));
        }
        // sync writes the file now, so status() reports a write error before the rename could put
        // an incomplete file in place.
        s.sync();
        if (s.status() != QSettings::NoError) {
            QFile::remove(temporario);
            return false;
        }
    }
    return pRenomearArquivo(temporario, caminho);
}

const Ajustes& ajustes() {
    return atual();
}

void definirAjustes(const Ajustes& a) {
    atual() = a;
}

QString validarAjustes(const Ajustes& a) {
    if (a.chaveCifra.isEmpty())
        return "A chave de cifra (modulo/chave_cifra) do arquivo TarvoOn.ini está vazia.";
    if (a.senhaModulo.isEmpty()) return "A senha do módulo (modulo/senha) do arquivo TarvoOn.ini está vazia.";
    // Compared in lower case, so "Require" or "TRY" pass; only the first failing check is
    // reported.
    const QString tls = a.ftpTls.toLower();
    if (tls != "off" && tls != "try" && tls != "require")
        return "O valor de ftp/tls do arquivo TarvoOn.ini deve ser off, try ou require.";
    if (a.tamanhoMaximoMb <= 0)
        return "O valor de pacotes/tamanho_maximo_mb do arquivo TarvoOn.ini deve ser maior que zero.";
    return QString();
}

}  // namespace tarvo
