/*
 * Implements the installation commands. fInstalarIniciar builds the module database, the work
 * folders and the settings file. The --set, --unit and --code commands all go through
 * fGravarConfiguracao. That function first parses every argument into typed values with
 * lerPropriedades, lerPares and lerCodigos, and only then writes: properties first, then units,
 * then transmission codes. It releases the shared configuration objects between parts, so each
 * part reads what the previous one stored. kPropriedades maps each accepted property name to a
 * ConfigBASEONLINE member pointer and a Tipo that picks its parser. fInstalarMostrar reads the
 * stored configuration back as a report with the passwords masked.
 */
#include "app/instalacao.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <optional>

#include "app/configuracao.h"
#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/cifra.h"
#include "common/datas.h"
#include "common/pastas.h"
#include "db/dberro.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/relatorio_configuracao.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

// Tipo picks how a value is parsed: Inteiro takes 1 to 32767, Porta 1 to 65535, Booleano the words
// fLerBooleano accepts, and Hora a clock time or an empty text.
enum class Tipo { Texto, Inteiro, Booleano, Porta, Hora };

// The properties an installer may set, by the names the configuration object gives them.
struct Propriedade {
    // Matched without regard to case, so vpasta=LOJA5 on the command line selects vPasta.
    const char* nome;
    Tipo tipo;
    // Each entry sets exactly one of the three member pointers. The Hora entry also sets texto,
    // but gravarPropriedades checks the Hora type first and writes that value by SQL instead.
    QString ConfigBASEONLINE::*texto = nullptr;
    int ConfigBASEONLINE::*inteiro = nullptr;
    bool ConfigBASEONLINE::*booleano = nullptr;
};

const Propriedade kPropriedades[] = {
    {"vPasta", Tipo::Texto, &ConfigBASEONLINE::vPasta},
    {"vIntervalo", Tipo::Inteiro, nullptr, &ConfigBASEONLINE::vIntervalo},
    {"vTipoHora", Tipo::Booleano, nullptr, nullptr, &ConfigBASEONLINE::vTipoHora},
    {"vLocalBaseTarvo", Tipo::Texto, &ConfigBASEONLINE::vLocalBaseTarvo},
    {"vTempoEspera", Tipo::Inteiro, nullptr, &ConfigBASEONLINE::vTempoEspera},
    {"vPeriodo", Tipo::Inteiro, nullptr, &ConfigBASEONLINE::vPeriodo},
    {"vPassivoFTP", Tipo::Booleano, nullptr, nullptr, &ConfigBASEONLINE::vPassivoFTP},
    {"vIniciarAberto", Tipo::Booleano, nullptr, nullptr, &ConfigBASEONLINE::vIniciarAberto},
    {"vOffLine", Tipo::Booleano, nullptr, nullptr, &ConfigBASEONLINE::vOffLine},
    {"vHoraLimite", Tipo::Hora, &ConfigBASEONLINE::vHoraLimite},
    {"vRemoteHost1", Tipo::Texto, &ConfigBASEONLINE::vRemoteHost1},
    {"vRemotePort1", Tipo::Porta, nullptr, &ConfigBASEONLINE::vRemotePort1},
    {"vURL1", Tipo::Texto, &ConfigBASEONLINE::vURL1},
    {"vUserName1", Tipo::Texto, &ConfigBASEONLINE::vUserName1},
    {"vPassWord1", Tipo::Texto, &ConfigBASEONLINE::vPassWord1},
    {"vRemoteHost2", Tipo::Texto, &ConfigBASEONLINE::vRemoteHost2},
    {"vRemotePort2", Tipo::Porta, nullptr, &ConfigBASEONLINE::vRemotePort2},
    {"vURL2", Tipo::Texto, &ConfigBASEONLINE::vURL2},
    {"vUserName2", Tipo::Texto, &ConfigBASEONLINE::vUserName2},
    {"vPassWord2", Tipo::Texto, &ConfigBASEONLINE::vPassWord2},
};

// A linear lookup that ignores case. It returns null for an unknown name, which lerPropriedades
// reports as propriedade desconhecida.
const Propriedade* propriedade(const QString& nome) {
    for (const Propriedade& p : kPropriedades)
        if (nome.compare(QLatin1String(p.nome), Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

// Covers vPassWord1 and vPassWord2; their values are masked in error messages.
bool ehSenha(const Propriedade& p) {
    return QByteArray(p.nome).startsWith("vPassWord");
}

// The connection fields are stored enciphered, and the cipher cannot bring back every character
// (an apostrophe at some positions deciphers as a letter). A value that would not read back as
// typed is refused here instead of failing later at the FTP login.
bool ehCifrado(const Propriedade& p) {
    const QByteArray n(p.nome);
    return n.startsWith("vRemoteHost") || n.startsWith("vURL") || n.startsWith("vUserName") || ehSenha(p);
}

// Surrounding blanks are allowed, and valor is left untouched on failure. For a Porta, '70000'
// fails the 65535 bound and '0' fails the lower bound of 1.
bool lerInteiro(const QString& texto, int minimo, int maximo, int& valor) {
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    if (!ok || v < minimo || v > maximo) return false;
    valor = v;
    return true;
}

// The closing hour as a time of day serial; an empty text means none.
bool lerHora(const QString& texto, std::optional<double>& serial) {
    const QString t = texto.trimmed();
    // An empty text clears the hour; gravarPropriedades then stores it as NULL.
    if (t.isEmpty()) {
        serial.reset();
        return true;
    }
    // Needs one or two hour digits and two minute digits, with seconds optional: '8:30' and
    // '08:30:15' pass this form, '8h30' does not. The range is left to CVDate and to the [0, 1)
    // test, which keeps only a time of day.
    static const QRegularExpression forma(QStringLiteral("^\\d{1,2}:\\d{2}(:\\d{2})?$"));
    if (!forma.match(t).hasMatch()) return false;
    const auto v = CVDate(t);
    if (!v || *v < 0 || *v >= 1) return false;
    serial = *v;
    return true;
}

// Every command except --init needs the database to exist, and the message points the operator to
// --init.
bool baseOnLineExiste(QString& erro) {
    if (fExisteArquivo(fCaminhoBaseOnLine())) return true;
    erro = QString("não há %1 em %2 (rode tarvoon --init primeiro)")
               .arg(kArquivoBaseOnLine, pastas().vPastaSistema);
    return false;
}

// CODE=0|1 pairs into (code text, switch), all checked before anything is written.
bool lerPares(const QStringList& pares, const char* oque, std::vector<std::pair<QString, bool>>& saida,
              QString& erro) {
    // Only the exact texts 0 and 1 pass here, which is stricter than fLerBooleano. The name is
    // only trimmed; lerCodigos or gravarUnidades validates it later.
    for (const QString& par : pares) {
        QString nome, valor;
        bool ligado = false;
        if (!fSepararPar(par, nome, valor) || !(valor == "0" || valor == "1")) {
            erro = QString("%1 inválido: '%2' (use CODIGO=0 ou CODIGO=1)").arg(oque, par);
            return false;
        }
        // This cannot fail after the check above, so its result is ignored.
        fLerBooleano(valor, ligado);
        saida.emplace_back(nome.trimmed(), ligado);
    }
    return true;
}

// A database error of a command: its number and text (passwords hidden) for stderr; status 2.
int falhaBanco(const DbError& e, QString& erro) {
    // Returns status 2, like the other failures of these commands.
    erro = QString("erro %1 - %2").arg(e.numero).arg(fOcultarSenhas(e.descricao));
    return 2;
}

}  // namespace

// i <= 0 rejects both a missing '=' (index -1) and an empty name ('=5' gives 0). 'a=b=c' yields
// nome 'a' and valor 'b=c'; 'vHoraLimite=' yields an empty value.
bool fSepararPar(const QString& par, QString& nome, QString& valor) {
    const int i = par.indexOf('=');
    if (i <= 0) return false;
    nome = par.left(i);
    valor = par.mid(i + 1);
    return true;
}

bool fLerBooleano(const QString& texto, bool& valor) {
    const QString t = texto.trimmed().toLower();
    // -1 also reads as true, alongside 1, true and sim.
    if (t == "1" || t == "true" || t == "sim" || t == "-1") {
        valor = true;
        return true;
    }
    if (t == "0" || t == "false" || t == "não" || t == "nao") {
        valor = false;
        return true;
    }
    return false;
}

int fInstalarIniciar(QString& erro) {
    const Pastas& p = pastas();
    // An existing database makes --init refuse, so running it again never overwrites installed
    // data.
    const QString existente = fLocalizarArquivo(p.vPastaSistema, kArquivoBaseOnLine);
    if (QFile::exists(existente)) {
        erro = QString("%1 já existe; nada foi alterado").arg(existente);
        return 2;
    }
    const QString caminho = fCaminhoBaseOnLine();
    try {
        pCriarPasta(p.vPastaSistema);
        pCriarBaseOnLine(caminho);
    } catch (const DbError& e) {
        // The partly created file is removed so that a later --init is not refused as already
        // existing.
        QFile::remove(caminho);
        erro = QString("não foi possível criar %1: %2").arg(caminho, fOcultarSenhas(e.descricao));
        return 2;
    }
    // Owner read, write and search only, that is 0700.
    const auto privada = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString& pasta : {p.vPastaEnviados, p.vPastaRecebidos}) {
        pCriarPasta(pasta);
        QFile::setPermissions(pasta, privada);
        // pCriarPasta reports nothing here, so the folder's existence is checked afterwards.
        if (!fExistePasta(pasta)) {
            erro = QString("não foi possível criar a pasta %1").arg(pasta);
            return 2;
        }
    }
    // A settings file the installer prepared stays as it is; otherwise the defaults are written.
    if (!QFile::exists(p.vPastaSistema + "TarvoOn.ini") && !gravarAjustes(p.vPastaSistema, ajustes())) {
        erro = QString("não foi possível gravar %1TarvoOn.ini").arg(p.vPastaSistema);
        return 2;
    }
    return 0;
}

namespace {

// One parsed NAME=VALUE pair. texto always holds the raw value; inteiro, booleano or hora holds
// the parsed one, according to prop->tipo.
struct ValorPropriedade {
    const Propriedade* prop = nullptr;
    QString texto;
    int inteiro = 0;
    bool booleano = false;
    std::optional<double> hora;
};

// NAME=VALUE pairs into typed values, every one checked before anything is written.
bool lerPropriedades(const QStringList& pares, const LeitorEntrada& lerEntrada,
                     std::vector<ValorPropriedade>& valores, QString& erro) {
    for (const QString& par : pares) {
        QString nome, texto;
        if (!fSepararPar(par, nome, texto)) {
            erro = QString("argumento inválido: '%1' (use NOME=VALOR)").arg(par);
            return false;
        }
        const Propriedade* p = propriedade(nome);
        if (!p) {
            erro = QString("propriedade desconhecida: %1").arg(nome);
            return false;
        }
        // A value of '-' is read from standard input, which keeps a password off the command line.
        // Without a reader the value becomes empty.
        if (texto == "-") texto = lerEntrada ? lerEntrada() : QString();
        // The value is never repeated in a message when it is a password.
        const QString mostrado = ehSenha(*p) ? QStringLiteral("****") : texto;
        ValorPropriedade v;
        v.prop = p;
        v.texto = texto;
        bool ok = true;
        switch (p->tipo) {
            case Tipo::Texto:
                break;
            case Tipo::Inteiro:
                ok = lerInteiro(texto, 1, 32767, v.inteiro);
                break;
            case Tipo::Porta:
                ok = lerInteiro(texto, 1, 65535, v.inteiro);
                break;
            case Tipo::Booleano:
                ok = fLerBooleano(texto, v.booleano);
                break;
            case Tipo::Hora:
                ok = lerHora(texto, v.hora);
                break;
        }
        // Enciphering twice must give back the typed value, so fCifrarTexto(fCifrarTexto(v)) == v
        // is required for hosts, URLs, user names and passwords. This check runs only when the
        // type check passed.
        if (ok && ehCifrado(*p) && fCifrarTexto(fCifrarTexto(texto)) != texto) {
            erro = QString("valor de %1 com caracteres que não podem ser guardados cifrados; escolha outro")
                       .arg(p->nome);
            return false;
        }
        if (!ok) {
            const char* esperado = p->tipo == Tipo::Booleano ? "0 ou 1"
                                   : p->tipo == Tipo::Hora   ? "hh:mm, hh:mm:ss ou vazio"
                                   : p->tipo == Tipo::Porta  ? "um número de 1 a 65535"
                                                             : "um número maior que 0";
            // For a password the value shown is masked as ****.
            erro = QString("valor inválido para %1: '%2' (esperado %3)").arg(p->nome, mostrado, esperado);
            return false;
        }
        valores.push_back(v);
    }
    return true;
}

bool lerCodigos(const QStringList& pares, std::vector<std::pair<QString, bool>>& lidos, QString& erro) {
    if (!lerPares(pares, "código de transmissão", lidos, erro)) return false;
    for (const auto& par : lidos) {
        const QString& codigo = par.first;
        // Only digits and at most 8 of them, with a value of at least 1000000. So '01010000'
        // (1010000) passes, while '0101000' (101000) fails.
        bool ok = codigo.length() <= 8 && !codigo.isEmpty();
        for (QChar ch : codigo) ok = ok && ch.isDigit();
        if (!ok || codigo.toLongLong() < 1000000) {
            erro = QString("código de transmissão inválido: %1 (8 dígitos, como 01010000)").arg(codigo);
            return false;
        }
    }
    return true;
}

// Writes the properties onto the configuration in memory (which may carry the screen's other
// changes) and stores it. Errors reach the caller as DbError.
bool gravarPropriedades(const std::vector<ValorPropriedade>& valores, QString& erro) {
    // The configuration in memory is changed in place; properties not named keep their current
    // values.
    ConfigBASEONLINE& c = configOnline();
    bool horaDefinida = false;
    std::optional<double> hora;
    for (const ValorPropriedade& v : valores) {
        const Propriedade& p = *v.prop;
        // When a property is named more than once, the last pair wins; this holds for vHoraLimite
        // too.
        if (p.tipo == Tipo::Hora) {
            horaDefinida = true;
            hora = v.hora;
        } else if (p.texto) {
            c.*p.texto = v.texto;
        } else if (p.inteiro) {
            c.*p.inteiro = v.inteiro;
        } else if (p.booleano) {
            c.*p.booleano = v.booleano;
        }
    }
    // The screen's limits: an interval in minutes stays below an hour, in hours below a day.
    if (const QString aviso = fLimiteIntervalo(c.vIntervalo, c.vTipoHora); !aviso.isEmpty()) {
        erro = aviso;
        return false;
    }
    c.pGravaConfiguracoes();
    // The closing hour is the installer's to set; the configuration screen never writes it.
    if (horaDefinida &&
        !c.fExecutaSQL("UPDATE TABELA_CONFIG SET CON_HORALIMITE=?", {hora ? QVariant(*hora) : QVariant()})) {
        erro = "não foi possível gravar vHoraLimite";
        return false;
    }
    return true;
}

bool gravarUnidades(const std::vector<std::pair<QString, bool>>& lidos, bool somenteEstas, QString& erro) {
    ConfigBASEONLINE& c = configOnline();
    // The ERP's list first, so a unit the ERP has but the module has not yet seen is known.
    if (fExisteArquivo(c.vLocalBaseTarvo)) configTarvo();
    std::vector<ConfigBASETarvo_Unidades*> escolhidas;
    for (const auto& [codigo, ligado] : lidos) {
        bool ok = false;
        // Codes compare as integers, so '007' and '7' name the same unit; a code that is not
        // numeric never matches.
        const int n = codigo.toInt(&ok);
        ConfigBASETarvo_Unidades* unidade = nullptr;
        // There is no break, so if two entries share a number the last one is used.
        for (ConfigBASETarvo_Unidades& u : c.OnLineUNMR)
            if (ok && u.UNMRCodigo == n) unidade = &u;
        if (!unidade) {
            erro =
                QString("unidade %1 não está na lista de unidades (configure vLocalBaseTarvo)").arg(codigo);
            return false;
        }
        escolhidas.push_back(unidade);
    }
    // A list that replaces the switches leaves every unit it does not name switched off.
    if (somenteEstas)
        for (ConfigBASETarvo_Unidades& u : c.OnLineUNMR) u.UNMROnLine = false;
    // escolhidas lines up with lidos index by index, and the switches apply in order, so a
    // repeated code ends with its last value. With somenteEstas and an empty list, every unit ends
    // switched off.
    for (size_t i = 0; i < lidos.size(); ++i) escolhidas[i]->UNMROnLine = lidos[i].second;
    if (!c.pGravaUnidadesOnLine()) {
        erro = "não foi possível gravar as unidades";
        return false;
    }
    return true;
}

}  // namespace

int fGravarConfiguracao(const GravacaoConfiguracao& g, const LeitorEntrada& lerEntrada, QString& erro) {
    if (!baseOnLineExiste(erro)) return 2;
    std::vector<ValorPropriedade> valores;
    std::vector<std::pair<QString, bool>> unidades, codigos;
    // All three lists are parsed before anything is written, so a bad value anywhere leaves the
    // database unchanged.
    if (!lerPropriedades(g.propriedades, lerEntrada, valores, erro) ||
        !lerPares(g.unidades, "código de unidade", unidades, erro) || !lerCodigos(g.codigos, codigos, erro))
        return 2;
    // Each part releases the configuration objects after it, so the next reads what was stored
    // (the units are looked up in the ERP database the properties may just have named).
    struct Liberar {
        // Runs on return and on a thrown DbError alike, so a part that fails still leaves the
        // objects released.
        ~Liberar() { pLiberarConfiguracoes(); }
    };
    try {
        if (!g.propriedades.isEmpty()) {
            Liberar liberar;
            if (!gravarPropriedades(valores, erro)) return 2;
        }
        // somenteUnidadesListadas with no pairs still runs, which switches every unit off.
        if (!g.unidades.isEmpty() || g.somenteUnidadesListadas) {
            Liberar liberar;
            if (!gravarUnidades(unidades, g.somenteUnidadesListadas, erro)) return 2;
        }
        // The codes go straight to pDefinirTransmissoes, without releasing the configuration
        // objects afterwards.
        if (!codigos.empty()) pDefinirTransmissoes(codigos);
        return 0;
    } catch (const DbError& e) {
        return falhaBanco(e, erro);
    }
}

int fInstalarDefinir(const QStringList& pares, const LeitorEntrada& lerEntrada, QString& erro) {
    GravacaoConfiguracao g;
    g.propriedades = pares;
    return fGravarConfiguracao(g, lerEntrada, erro);
}

int fInstalarUnidades(const QStringList& pares, QString& erro) {
    GravacaoConfiguracao g;
    g.unidades = pares;
    return fGravarConfiguracao(g, {}, erro);
}

int fInstalarCodigos(const QStringList& pares, QString& erro) {
    GravacaoConfiguracao g;
    g.codigos = pares;
    return fGravarConfiguracao(g, {}, erro);
}

int fInstalarMostrar(QString& saida, QString& erro) {
    if (!baseOnLineExiste(erro)) return 2;
    try {
        saida = fTextoRelatorioConfiguracao(fDadosRelatorioGravados());
        const ConfigBASEONLINE& c = configOnline();
        // An empty password prints as empty; a set one prints as eight asterisks, whatever its
        // length.
        auto senha = [](const QString& s) { return s.isEmpty() ? QString() : QStringLiteral("********"); };
        const QString tab = "\t";
        const QString fim = "\r\n";
        saida += fim + tab + "## Dados da Conexão ##" + fim;
        saida += tab + tab + "Off-Line = " + (c.vOffLine ? "Sim" : "Não") + fim;
        saida += tab + tab + "Hora limite: " + c.vHoraLimite + fim;
        const QString hosts[] = {c.vRemoteHost1, c.vRemoteHost2};
        const int portas[] = {c.vRemotePort1, c.vRemotePort2};
        const QString urls[] = {c.vURL1, c.vURL2};
        const QString usuarios[] = {c.vUserName1, c.vUserName2};
        const QString senhas[] = {c.vPassWord1, c.vPassWord2};
        // Lists the two connection slots, 1 then 2, with the same fields each.
        for (int i = 0; i < 2; ++i) {
            saida += tab + tab + QString("Servidor %1: ").arg(i + 1) + hosts[i] + fim;
            saida += tab + tab + QString("Porta %1: ").arg(i + 1) + QString::number(portas[i]) + fim;
            saida += tab + tab + QString("URL %1: ").arg(i + 1) + urls[i] + fim;
            saida += tab + tab + QString("Usuário %1: ").arg(i + 1) + usuarios[i] + fim;
            saida += tab + tab + QString("Senha %1: ").arg(i + 1) + senha(senhas[i]) + fim;
        }
        // The objects are released on success and on a database error alike.
        pLiberarConfiguracoes();
        return 0;
    } catch (const DbError& e) {
        pLiberarConfiguracoes();
        return falhaBanco(e, erro);
    }
}

}  // namespace tarvo
