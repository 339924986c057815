// The engine's process-wide state; the default workspace and its transactions (nesting by
// SAVEPOINT).

#include "db/deskdb.h"

#include "db/deskdb_interno.h"

#include <QScopeGuard>

namespace tarvo::deskdb {

// ---------------------------------------------------------------- process-wide state

EstadoDeskdb& estado() {
    // A function-local static, built on the first call; every caller shares this one instance for
    // the life of the process.
    static EstadoDeskdb e;
    return e;
}

// The participant id counter is not reset, so ids handed out before and after a reset never
// collide.
void reiniciarEstado() {
    EstadoDeskdb& e = estado();
    e.conexoes.clear();
    e.workspace = Workspace();
    e.participantes.clear();
    e.pastasPermitidas.clear();
    e.emConstrucao.clear();
}

// ---------------------------------------------------------------- workspace

Workspace& workspace() {
    return estado().workspace;
}

namespace {
// Copies the list first: a participant may go away while it is told.
void avisarParticipantes(int nivel, bool confirmar) {
    const auto lista = estado().participantes;
    for (const auto& [id, p] : lista) p(nivel, confirmar);
}
}  // namespace

// The returned id is the handle to pass to removerParticipante; ids only increase.
int registrarParticipante(ParticipanteTransacao participante) {
    EstadoDeskdb& e = estado();
    e.participantes.emplace_back(e.proximoParticipante, std::move(participante));
    return e.proximoParticipante++;
}

void removerParticipante(int id) {
    std::erase_if(estado().participantes, [id](const auto& x) { return x.first == id; });
}

// Only raises the workspace level; no SQL is sent here, so each connection's own level can lag
// behind it until something brings that connection up to date.
void Workspace::BeginTrans() {
    ++nivel_;
}

void Workspace::CommitTrans() {
    if (nivel_ == 0) lancar(erro::SemTransacao);
    // A connection whose level is below the workspace's has nothing open at this level and is
    // skipped. At level 2 the statement is "RELEASE deskdb_2" and the connection drops to 1; at
    // level 1 it is a plain COMMIT.
    for (const auto& c : conexoesAbertas()) {
        if (c->nivel < nivel_) continue;
        const QByteArray s =
            nivel_ == 1 ? QByteArray("COMMIT") : "RELEASE deskdb_" + QByteArray::number(nivel_);
        const int rc = sqlite3_exec(c->db, s.constData(), nullptr, nullptr, nullptr);
        // Throwing here leaves nivel_ unchanged, while connections handled earlier in the loop
        // have already been lowered.
        if (rc != SQLITE_OK) throw erroSqlite(c->db, rc);
        c->nivel = nivel_ - 1;
        if (c->nivel == 0) c->desanexarTodos();
    }
    --nivel_;
    // Participants are told the number of the level just closed, with confirmar set to true.
    avisarParticipantes(nivel_ + 1, true);
}

void Workspace::Rollback() {
    if (nivel_ == 0) lancar(erro::SemTransacao);
    for (const auto& c : conexoesAbertas()) {
        if (c->nivel < nivel_) continue;
        if (nivel_ == 1) {
            // Return codes are ignored so that every connection is still rolled back and lowered
            // even if one of them fails.
            sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            // ROLLBACK TO undoes the work but keeps the savepoint, so the RELEASE that follows is
            // needed to remove it.
            const QByteArray s = "ROLLBACK TO deskdb_" + QByteArray::number(nivel_) + "; RELEASE deskdb_" +
                                 QByteArray::number(nivel_);
            sqlite3_exec(c->db, s.constData(), nullptr, nullptr, nullptr);
        }
        c->nivel = nivel_ - 1;
        // The rollback may have undone schema changes, so the connection's cached schema is
        // dropped.
        c->invalidarEsquema();
        if (c->nivel == 0) c->desanexarTodos();
    }
    // A failing participant must not keep the level from going down.
    const auto descer = qScopeGuard([this] { --nivel_; });
    try {
        // Here nivel_ is still the level being undone. Only DbError is swallowed; any other
        // exception propagates, and the guard still lowers the level.
        avisarParticipantes(nivel_, false);
    } catch (const DbError&) {
    }
}

}  // namespace tarvo::deskdb
