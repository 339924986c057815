// The default workspace and its transactions (nesting by SAVEPOINT).

#include "db/deskdb.h"

#include "db/deskdb_interno.h"

namespace tarvo::deskdb {

// ---------------------------------------------------------------- workspace

Workspace& workspace() {
    static Workspace w;
    return w;
}

namespace {
std::vector<std::pair<int, ParticipanteTransacao>>& participantes() {
    static std::vector<std::pair<int, ParticipanteTransacao>> p;
    return p;
}
// Copies the list first: a participant may go away while it is told.
void avisarParticipantes(int nivel, bool confirmar) {
    const auto lista = participantes();
    for (const auto& [id, p] : lista) p(nivel, confirmar);
}
}  // namespace

int registrarParticipante(ParticipanteTransacao participante) {
    static int proximo = 0;
    participantes().emplace_back(proximo, std::move(participante));
    return proximo++;
}

void removerParticipante(int id) {
    auto& p = participantes();
    std::erase_if(p, [id](const auto& x) { return x.first == id; });
}

void Workspace::BeginTrans() {
    ++nivel_;
}

void Workspace::CommitTrans() {
    if (nivel_ == 0) lancar(erro::SemTransacao);
    for (const auto& c : conexoesAbertas()) {
        if (c->nivel < nivel_) continue;
        const QByteArray s =
            nivel_ == 1 ? QByteArray("COMMIT") : "RELEASE deskdb_" + QByteArray::number(nivel_);
        const int rc = sqlite3_exec(c->db, s.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw erroSqlite(c->db, rc);
        c->nivel = nivel_ - 1;
        if (c->nivel == 0) c->desanexarTodos();
    }
    --nivel_;
    avisarParticipantes(nivel_ + 1, true);
}

void Workspace::Rollback() {
    if (nivel_ == 0) lancar(erro::SemTransacao);
    for (const auto& c : conexoesAbertas()) {
        if (c->nivel < nivel_) continue;
        if (nivel_ == 1) {
            sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            const QByteArray s = "ROLLBACK TO deskdb_" + QByteArray::number(nivel_) + "; RELEASE deskdb_" +
                                 QByteArray::number(nivel_);
            sqlite3_exec(c->db, s.constData(), nullptr, nullptr, nullptr);
        }
        c->nivel = nivel_ - 1;
        c->invalidarEsquema();
        if (c->nivel == 0) c->desanexarTodos();
    }
    // A failing participant must not keep the level from going down.
    try {
        avisarParticipantes(nivel_, false);
    } catch (...) {
    }
    --nivel_;
}

}  // namespace tarvo::deskdb
