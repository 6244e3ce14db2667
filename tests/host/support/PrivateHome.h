#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// A home folder of the test program's own for as long as it runs, so that nothing in the user's own folders
// (plug-ins in ~/.lv2, settings) takes part. The framework's LV2 hosting looks for plug-ins only in ~/.lv2 and
// the system folders: a bundle elsewhere is linked into the private ~/.lv2.
class PrivateHome
{
public:
    PrivateHome()
        : folder (juce::File::createTempFile ("borstenspiel-host-home"))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateHome() { folder.deleteRecursively (false); }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    bool offerLv2Bundle (const juce::File& bundle)
    {
        for (const auto* systemFolder : { "/usr/lib/lv2", "/usr/local/lib/lv2" })
            if (bundle.getParentDirectory() == juce::File (systemFolder))
                return true;
        const auto lv2Folder = folder.getChildFile (".lv2");
        return lv2Folder.createDirectory() &&
               bundle.createSymbolicLink (lv2Folder.getChildFile (bundle.getFileName()), false);
    }

private:
    juce::File folder;
};
