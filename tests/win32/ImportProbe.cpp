// A program that imports zlib1.dll (linked against mingw's DLL import library libz.dll.a), as the
// Windows program once did: the import check must refuse it.
#include <zlib.h>

int main()
{
    return zlibVersion()[0] == '1' ? 0 : 1;
}
