// Linked with one core library and nothing else: its dynamic section shows what that library pulls
// into every program that uses it (CheckNeeded.cmake reads it).
int main() {
    return 0;
}
