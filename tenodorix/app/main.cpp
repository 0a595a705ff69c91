// tenodorix: a careful browser and editor for SQLite and GeoPackage files.
#include "tenodorix/run.hpp"

int main(int argc, char** argv) { return tenodorix::run(argc, argv); }
