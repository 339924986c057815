#pragma once
// Screen protocol: while a secondary screen of the module is open, the main window's menus are
// off and the state "Conexão Desativada" is shown, which stops the cycles. Each screen holds one
// ProtocoloTela for its lifetime.
//
// Screens nest (a password prompt inside the transfers screen, the grid query inside the listing):
// each one puts back the state it found, last in first out, but the menus come back only when
// the outermost screen closes, so no conflicting screen can be opened from the tray meanwhile.

namespace tarvo {

class ProtocoloTela {
  public:
    ProtocoloTela();
    ~ProtocoloTela();
    ProtocoloTela(const ProtocoloTela&) = delete;
    ProtocoloTela& operator=(const ProtocoloTela&) = delete;

    // Screens open right now (tests and diagnostics).
    static int profundidade();

  private:
    int statusAnterior_;
};

}  // namespace tarvo
