#pragma once

// Online state of the run. The program always works standalone.
class TOnlineManager
{
public:
    int Online = 0;

    // Sets Online to 0 and returns it.
    int CheckOnline();
};
