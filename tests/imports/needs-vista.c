/* A program that needs a newer Windows than the shipped ones: ./test builds it and expects the
   import check to refuse it, as it would refuse a shipped program that came to import this. */
#define _WIN32_WINNT 0x0600
#include <windows.h>

int main(void) { return (int)(GetTickCount64() & 1); }
