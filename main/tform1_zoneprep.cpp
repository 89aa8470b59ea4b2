#include "tform1.h"

// OK: the working folder, the download box, the point list and the Ugrib step.
void TForm1::OKClick()
{
}
