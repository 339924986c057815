#pragma once
// The program's pictures, drawn at run time (no image files to ship or lose).

#include <QIcon>
#include <QString>

namespace tarvo {

// State images of the main window and the tray: "imgON", "imgPEND", "imgOFF", "imgX", "imgProc".
// Message images: "imgCritico", "imgInterrogacao", "imgExclamacao", "imgInformacao", "imgConexao".
// Frame: "Imagem_Fechar". An unknown name gives a null icon.
QIcon fIcone(const QString& nome);

}  // namespace tarvo
