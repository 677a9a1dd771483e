#include <cstdio>

int main()
{
    std::fprintf(stderr, "kvhost: not built yet\n");
    return 1;
}
