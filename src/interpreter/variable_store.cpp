#include "interpreter/variable_store.h"

VariableStore Variables;

void VariableStore::CompileCommonEventLists() {}

void WriteSystemNumber(int n, int value) {
    (void)n;
    (void)value;
}

int ReadSystemNumber(int n) {
    (void)n;
    return 0;
}
