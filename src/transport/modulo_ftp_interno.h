#pragma once
// Internals shared by the files of ModuloFTP: the libcurl session and one request on it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <curl/curl.h>

#include <chrono>
#include <vector>

#include "transport/modulo_ftp.h"

namespace tarvo {

struct ModuloFTP::Sessao {
    CURL* h = nullptr;
    CURLM* m = nullptr;  // the requests run on it; it keeps the live connection between them
    QString host;
    QByteArray usuario, senha;
    bool passivo = true;
    Sessao() = default;
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;
    ~Sessao() {
        if (h) curl_easy_cleanup(h);
        if (m) curl_multi_cleanup(m);  // sends QUIT on a live control connection
        senha.fill('\0');
        usuario.fill('\0');
    }
};

struct ModuloFTP::Requisicao {
    QString url;                          // never carries credentials
    bool semCorpo = false;                // only the CWDs (and the commands after them)
    QByteArray comando;                   // replaces LIST on a folder URL (MLSD)
    std::vector<QByteArray> posComandos;  // sent after the CWDs into the folder
    QFile* destino = nullptr;
    QByteArray* memoria = nullptr;
    QFile* origem = nullptr;

    CURLcode codigo = CURLE_OK;
    long resposta = 0;
    long novasConexoes = 0;
    std::vector<QByteArray> linhas;  // server replies, for PWD
    bool falhaLocal = false;         // writing the local file failed
    std::chrono::steady_clock::time_point ultimaBomba = std::chrono::steady_clock::now();
};

}  // namespace tarvo
