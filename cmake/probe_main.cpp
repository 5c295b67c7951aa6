// The program of a library's probe (see game_add_probe): it only has to link.
int main() { return 0; }
