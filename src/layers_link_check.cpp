// Linked with every object of the platform, imaging and logic libraries and nothing
// above them: a lower file that calls a window, or reaches a form's method, fails to
// link here, whether or not the program itself pulls that file in.
int main() { return 0; }
