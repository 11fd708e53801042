#pragma once

class TFormMain;

// Puts the subsystems' own frames and dialogs in place of the main window's
// placeholders: one line for each action whose window exists.
class TFrameBindings
{
public:
    static void Bind(TFormMain &Window);
};
