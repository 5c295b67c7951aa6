#include "interpreter/variable_store.h"

VariableStore Variables;

void VariableStore::CompileCommonEventLists() {}

int GetNumberVariable(int number, Database* database) {
    (void)database;
    return number < 1000000 ? number : 0;
}

void SetNumberVariable(int number, int value, Database* database) {
    (void)number;
    (void)value;
    (void)database;
}

std::string GetStringVariable(int number, Database* database) {
    (void)number;
    (void)database;
    return "<<ERROR>>";
}

void SetStringVariable(int number, const std::string& text, Database* database) {
    (void)number;
    (void)text;
    (void)database;
}
