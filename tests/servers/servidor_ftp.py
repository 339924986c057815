#!/usr/bin/python3
"""FTP server for the transport tests, on a loopback port.

Run with Debian's interpreter (/usr/bin/python3), where python3-pyftpdlib lives.

    servidor_ftp.py --raiz DIR --usuario NOME:SENHA:PASTA [...] [--porta N]
                    [--controle ARQUIVO] [--sem-mlsd] [--pwd-minusculo] [--listar-extra NOME ...]
                    [--listar-invertido]

Prints "PORTA <n>" on stdout once it listens. PASTA is relative to --raiz.
The control file is read at the start of every data transfer; a line "cortar=N" makes the
server drop the whole session (data and control connection) after N bytes of that transfer,
as a server that crashes or a line that falls in the middle of a transfer would. With a line
"na=K" only the K-th data transfer since the control file last changed its "geracao=" line is
cut; each cut appends a line to the control file's name + ".cortes".
"""

import argparse
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, proto_cmds
from pyftpdlib.servers import FTPServer


def ler_controle(caminho):
    valores = {}
    if not caminho:
        return valores
    try:
        with open(caminho, encoding="utf-8") as f:
            for linha in f:
                if "=" in linha:
                    chave, valor = linha.strip().split("=", 1)
                    valores[chave] = valor
    except OSError:
        pass
    return valores


class DTPComCorte(DTPHandler):
    """Data channel that can drop the session in the middle of a transfer."""

    controle = None
    contagem = {"geracao": None, "n": 0}

    def __init__(self, sock, cmd_channel):
        super().__init__(sock, cmd_channel)
        valores = ler_controle(self.controle)
        valor = valores.get("cortar")
        na = valores.get("na")
        if valor and na:
            c = DTPComCorte.contagem
            if c["geracao"] != valores.get("geracao"):
                c["geracao"] = valores.get("geracao")
                c["n"] = 0
            c["n"] += 1
            if c["n"] != int(na):
                valor = None
        self.limite = int(valor) if valor else None

    def use_sendfile(self):
        # sendfile() bypasses send(), where the cut is made
        return self.limite is None and super().use_sendfile()

    def _derrubar(self):
        try:
            with open(self.controle + ".cortes", "a", encoding="utf-8") as f:
                f.write("corte\n")
        except OSError:
            pass
        canal = self.cmd_channel
        self.close()
        canal.close()

    def send(self, data):
        if self.limite is not None and self.tot_bytes_sent + len(data) > self.limite:
            resto = self.limite - self.tot_bytes_sent
            if resto > 0:
                super().send(data[:resto])
            self._derrubar()
            return 0
        return super().send(data)

    def handle_read(self):
        if self.limite is not None and self.tot_bytes_received >= self.limite:
            self._derrubar()
            return
        super().handle_read()

    handle_read_event = handle_read  # the base class binds the event to its own handle_read


class FSComExtras(AbstractedFS):
    """Adds names to every listing that no file system could hold ("../x", "a/b"); with
    invertido, lists the folder in descending name order (a server whose order is not the
    packages' sequence, the same at every run)."""

    extras = []
    invertido = False

    def listdir(self, path):
        nomes = super().listdir(path)
        return sorted(nomes, reverse=True) if self.invertido else nomes

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        yield from super().format_mlsx(basedir, listing, perms, facts, ignore_err)
        for nome in self.extras:
            yield ("modify=20240305100000;size=10;type=file; %s\r\n" % nome).encode("utf8")

    def format_list(self, basedir, listing, ignore_err=True):
        yield from super().format_list(basedir, listing, ignore_err)
        for nome in self.extras:
            yield ("-rw-r--r--   1 loja     loja           10 Mar 05  2024 %s\r\n" % nome).encode("utf8")


class PWDMinusculo(FTPHandler):
    """A server that reports its current folder in lower case."""

    def ftp_PWD(self, line):
        self.respond('257 "%s" is the current directory.' % self.fs.cwd.lower().replace('"', '""'))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--raiz", required=True)
    p.add_argument("--porta", type=int, default=0)
    p.add_argument("--usuario", action="append", default=[])
    p.add_argument("--controle", default="")
    p.add_argument("--sem-mlsd", action="store_true")
    p.add_argument("--pwd-minusculo", action="store_true")
    p.add_argument("--listar-extra", action="append", default=[])
    p.add_argument("--listar-invertido", action="store_true")
    a = p.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    autorizador = DummyAuthorizer()
    for u in a.usuario:
        nome, senha, pasta = u.split(":", 2)
        home = os.path.join(a.raiz, pasta)
        os.makedirs(home, exist_ok=True)
        autorizador.add_user(nome, senha, home, perm="elradfmwMT")

    base = PWDMinusculo if a.pwd_minusculo else FTPHandler
    DTPComCorte.controle = a.controle
    FSComExtras.extras = a.listar_extra
    FSComExtras.invertido = a.listar_invertido
    atributos = {
        "authorizer": autorizador,
        "dtp_handler": DTPComCorte,
        "abstracted_fs": FSComExtras,
        # file times as local time, so that listings compare with folder mode on the same machine
        "use_gmt_times": False,
        "timeout": 60,
        # answer a refused login at once (the default waits 3 s, as long as a test's whole wait)
        "auth_failed_timeout": 0.05,
        "permit_foreign_addresses": False,
    }
    if a.sem_mlsd:
        cmds = dict(proto_cmds)
        cmds.pop("MLSD", None)
        cmds.pop("MLST", None)
        atributos["proto_cmds"] = cmds
    Handler = type("Handler", (base,), atributos)

    # A test that dies without stopping its server (an abort, a crash) must not leave it behind:
    # the server would keep the test's output open and its runner would wait for it.
    pai = os.getppid()

    def vigiar_pai():
        while os.getppid() == pai:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=vigiar_pai, daemon=True).start()

    servidor = FTPServer(("127.0.0.1", a.porta), Handler)
    print("PORTA %d" % servidor.socket.getsockname()[1], flush=True)
    servidor.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
