// The baseline for a whole run: a C++ program that does nothing.
int main() { }
