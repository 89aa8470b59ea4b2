#include "tform1.h"

// Convert: the decoder run, the probe table, the .nav and the XML files.
void TForm1::ConvertClick()
{
}
