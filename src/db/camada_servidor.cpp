// Camada_BaseDados on a server database (TipoBancoDados = 1): the working copy of the front-end
// file, the connection, and the two routes of statements and queries (pass-through with the
// original server's wrapper, and desktop-dialect texts "through the linked tables").

#include "db/camada_basedados.h"

#include "db/deskdb_interno.h"
#include "db/servidor_pg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The working copy must not be replaced while this process still has it open: every object on
// the file shares that one connection, and a new file would split them.
bool abertaNesteProcesso(const QString& caminho) {
    const QString canonico = QFileInfo(caminho).canonicalFilePath();
    if (canonico.isEmpty()) return false;
    for (const auto& c : deskdb::conexoesAbertas())
        if (c->caminho == canonico) return true;
    return false;
}

void copiarArquivoPrivado(const QString& origem, const QString& destino) {
    QFile::remove(destino);
    if (!QFile::copy(origem, destino))
        throw DbError(erro::ErroDisco, descricaoErro(erro::ErroDisco),
                      QStringLiteral("Camada_BaseDados.BASE_Definir"));
    QFile::setPermissions(destino, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

bool Camada_BaseDados::usarCopiaDeTrabalho(const QString& vLocal, const QString& vSenha, bool vRotina,
                                           bool vSQLServerNaoExcluirTemporario) {
    const QString pasta = QDir::homePath() + QStringLiteral("/Temp/Online/");
    // A file inside the working folder is a working copy being opened again. (The working folder,
    // not the whole home: here the ERP file itself usually lives under the home.)
    const bool ehCopia = QFileInfo(vLocal).absoluteFilePath().toUpper().startsWith(
        QFileInfo(pasta).absoluteFilePath().toUpper());
    if (!ehCopia) {
        conexaoCopia_ = vBancoOriginal_Conexao;
        QDir().mkpath(pasta);
        QFile::setPermissions(QDir::homePath() + QStringLiteral("/Temp/Online"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        caminhoOrigem_ = vLocal;
        BASE_Fechar();
        const QString nome = Outros_Arquivos_RetornaBanco(vLocal);
        const QString copia = pasta + nome;
        const QString trava = pasta + nome.toUpper().replace(QLatin1String(".MDB"), QLatin1String(".LDB"));
        const bool emUso = QFile::exists(trava) || abertaNesteProcesso(copia);
        if (QFile::exists(copia) && !vSQLServerNaoExcluirTemporario && !emUso) QFile::remove(copia);
        if (!QFile::exists(copia) && !emUso) copiarArquivoPrivado(vLocal, copia);
        caminhoCopia_ = copia;
        BASE_Definir(copia, vSenha, vRotina, false, true);
        return true;
    }
    // A working copy whose link no longer matches the source's is refreshed from the source.
    if (!caminhoOrigem_.isEmpty() && vLocal.compare(caminhoOrigem_, Qt::CaseInsensitive) != 0 && BancoDados &&
        BancoDados->TableDefs(QStringLiteral("TABELA_CONFIG")).Connect != conexaoCopia_ &&
        QFile::exists(caminhoOrigem_)) {
        BASE_Fechar();
        if (abertaNesteProcesso(vLocal)) return false;
        copiarArquivoPrivado(caminhoOrigem_, vLocal);
        BASE_Definir(vLocal, vSenha, vRotina, false, true);
        return true;
    }
    return false;
}

void Camada_BaseDados::conectarServidor() {
    servidor_ = servidor::ServidorPg::abrir(vBancoOriginal_Conexao);
}

int Camada_BaseDados::executarNoServidor(const QString& vSQL, const deskdb::Parametros* parametros,
                                         bool vRodarComoAccess, bool vDefinirIdioma, std::int16_t vTimeOut,
                                         bool vAdiar) {
    if (!servidor_)
        throw DbError(servidor::kErroConexaoPerdida, QStringLiteral("Sem conexão com o servidor."),
                      QStringLiteral("ODBC.QueryDef"));
    const deskdb::Parametros p = parametros ? *parametros : deskdb::Parametros{};
    if (vRodarComoAccess) {
        // Through the linked tables: the desktop dialect, with the desktop engine's rule that an
        // INSERT that inserts nothing fails (unless it writes into another file).
        // SELECT ... INTO t IN 'file' and tables of desktop files run as streaming copies.
        ultimoComando_ = vSQL;
        const int n = servidor_->executarDesktop(vSQL, p, vTimeOut);
        recusarInsercaoVazia(vSQL, n);
        return n;
    }
    // Pass-through: the statement keeps the original server's wrapper (callers get it back so
    // rewritten); the engine translates the wrapper and returns the row count of the body.
    CONSULTA_CriarConsultaPassagem(true);
    QString texto = " SET NOCOUNT ON " + kCrLf + vSQL;
    if (vDefinirIdioma) texto = Con_Idioma() + kCrLf + texto;
    texto += kCrLf + " SELECT @@RowCount AS RegistroAfetados ";
    ultimoComando_ = texto;
    if (vAdiar && aoFalharAdiado_) {
        servidor_->adiarPassagem(texto, p, vTimeOut, aoFalharAdiado_);
        return 0;
    }
    return servidor_->executarPassagem(texto, p, vTimeOut);
}

void Camada_BaseDados::COMANDO_Adiar(std::function<void(const DbError&)> vAoFalhar) {
    aoFalharAdiado_ = std::move(vAoFalhar);
}

void Camada_BaseDados::COMANDO_EnviarAdiados() {
    if (TipoBancoDados == 1 && servidor_) servidor_->enviarAdiados();
}

std::unique_ptr<deskdb::Recordset> Camada_BaseDados::consultarNoServidor(const QString& vSQL,
                                                                         const deskdb::Parametros* parametros,
                                                                         bool vEdit, std::int16_t vTimeOut) {
    if (!servidor_)
        throw DbError(servidor::kErroConexaoPerdida, QStringLiteral("Sem conexão com o servidor."),
                      QStringLiteral("ODBC.QueryDef"));
    const deskdb::Parametros p = parametros ? *parametros : deskdb::Parametros{};
    if (vEdit)
        return servidor_->consultar(servidor::traduzirDesktop(vSQL), p, vTimeOut, servidor::Rota::Desktop,
                                    vSQL);
    CONSULTA_CriarConsultaPassagem(false);
    // The read-uncommitted line of the wrapper has no effect on this server (it never reads
    // uncommitted rows); committed reads are what the callers get.
    const QString texto = Con_Idioma() + kCrLf +
                          QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED") + kCrLf + vSQL;
    return servidor_->consultar(servidor::traduzirPassagem(texto).corpo, p, vTimeOut,
                                servidor::Rota::Passagem, vSQL);
}

int Camada_BaseDados::COMANDO_CopiarParaServidor(deskdb::Database& vOrigem, const QString& vConsultaOrigem,
                                                 const QString& vTabela, const QStringList& vColunas,
                                                 std::int16_t vTimeOut) {
    Erro_Limpar();
    RegistrosAfetados = 0;
    if (!BancoDados) throw DbError(erro::ObjetoInvalido, descricaoErro(erro::ObjetoInvalido));
    if (TipoBancoDados != 1 || !servidor_)
        throw DbError(
            erro::OperacaoNaoPermitida,
            QStringLiteral("A cópia para o servidor só existe numa base de dados no servidor; esta é "
                           "um arquivo local."),
            QStringLiteral("Camada_BaseDados.COMANDO_CopiarParaServidor"));
    ultimoComando_ = vConsultaOrigem;
    RegistrosAfetados = servidor_->copiarDoDesktop(vOrigem, vConsultaOrigem, vTabela, vColunas, vTimeOut);
    return RegistrosAfetados;
}

}  // namespace tarvo
