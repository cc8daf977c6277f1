/*
 * Enters the framework through WinMain with an empty command line.
 */
#include "app/app_framework.h"

int main() { return WinMain(nullptr, nullptr, "", 1); }
