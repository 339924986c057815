#include "app/servicos.h"

namespace tarvo {

namespace {
ServicosMotor& instancia() {
    static ServicosMotor s;
    return s;
}
}  // namespace

ServicosMotor& servicos() {
    return instancia();
}

void definirServicos(ServicosMotor s) {
    instancia() = std::move(s);
}

}  // namespace tarvo
