// The key commands.
#include "app/app.h"

#include <GL/glut.h>

void handleKey(unsigned char, int, int) {}
void handleSpecialKey(int, int, int) {}
