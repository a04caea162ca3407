// Stands in for the platform's ODBC administrator in the dialog tests: it ends at once.
int main() { return 0; }
