/*
 * Reads the command line into a set of options and holds the usage text that describes them.
 * Arguments are taken once from left to right; an option pulls its value from the same cursor, and
 * whatever is not an option is gathered as a file name. Only after the last argument are the file
 * names given their roles and the output path checked, so options and files may be mixed in any
 * order. The first problem found throws a RenderError with text meant for the user.
 */
#include "render/RenderOptions.h"

#include "render/NumberText.h"
#include "render/RenderError.h"

namespace borstenspiel
{
namespace
{
// Walks the arguments, handing out an option's value or complaining that it is missing.
class ArgumentCursor
{
public:
    // Keeps a reference to the list, which must outlive the cursor.
    explicit ArgumentCursor (const juce::StringArray& a)
        : arguments (a)
    {
    }

    bool atEnd() const { return index >= arguments.size(); }
    // Moves on by one with each call, so callers check atEnd() first.
    juce::String next() { return arguments[index++]; }

    // Takes the next argument whatever it looks like, even with a leading dash. Negative values
    // can therefore be given, and in "--tail --block" the second word is read as the tail's value
    // and refused as not a number.
    juce::String valueOf (const juce::String& option)
    {
        if (atEnd())
            throw RenderError (option + " needs a value (see --help)");
        return next();
    }

private:
    const juce::StringArray& arguments;
    int index = 0;
};

// Relative names are taken from where the program was started.
juce::File fileFromArgument (const juce::String& path)
{
    // An absolute path is used as it stands, because getChildFile returns it unchanged.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Both limits are allowed values. Text that is not a number and a number out of range get the same
// message, which names the limits.
double numberInRange (const juce::String& option, const juce::String& text, double low, double high)
{
    const auto value = parseNumber (text);
    if (! value || *value < low || *value > high)
        throw RenderError (option + " takes a number from " + juce::String (low) + " to " + juce::String (high) +
                           ", not \"" + text + "\"");
    return *value;
}

// A fraction of zero passes, so "48000.0" is read as 48000 while "44100.5" is refused.
int wholeNumberInRange (const juce::String& option, const juce::String& text, int low, int high)
{
    const auto value = parseWholeNumber (text);
    if (! value || *value < low || *value > high)
        throw RenderError (option + " takes a whole number from " + juce::String (low) + " to " + juce::String (high) +
                           ", not \"" + text + "\"");
    return *value;
}

// Given twice, one of the two would be dropped without a word.
juce::File onlyFileFor (const juce::String& option, const juce::File& earlier, const juce::String& path)
{
    // A default-constructed File means the option has not been seen yet. The caller passes in the
    // field it is about to assign, so the check needs no separate flag.
    if (earlier != juce::File())
        throw RenderError (option + " can be given only once");
    return fileFromArgument (path);
}

bool looksLikeMidiFile (const juce::File& file)
{
    // JUCE ignores case here, so "SONG.MID" counts as well. Only the name is examined, so the file
    // need not exist.
    return file.hasFileExtension ("mid;midi;smf");
}
} // namespace

RenderOptions RenderOptions::parse (const juce::StringArray& arguments)
{
    RenderOptions options;
    juce::StringArray files;
    ArgumentCursor cursor (arguments);

    while (! cursor.atEnd())
    {
        const auto argument = cursor.next();

        if (argument == "--help" || argument == "-h")
        {
            // Returns at once, so later arguments are not looked at and no output file is needed.
            // Mistakes before it still throw: "--help --foo" shows the help, but "--foo --help"
            // complains about --foo.
            options.showHelp = true;
            return options;
        }
        if (argument == "--list-presets")
        {
            // Ends the parsing in the same way, leaving whatever was read before it in the
            // options.
            options.listPresets = true;
            return options;
        }
        // For the rate, block and tail a repeated option overwrites the earlier value, so the last
        // one counts. The options that refuse repetition check for it themselves.
        if (argument == "--rate")
            options.sampleRate = wholeNumberInRange (argument, cursor.valueOf (argument), (int) lowestSampleRate,
                                                     (int) highestSampleRate);
        else if (argument == "--block")
            options.blockSize = wholeNumberInRange (argument, cursor.valueOf (argument), 1, largestBlockSize);
        else if (argument == "--tail")
            options.tailSeconds = numberInRange (argument, cursor.valueOf (argument), 0.0, longestTailSeconds);
        else if (argument == "--set")
            options.assignments.add (cursor.valueOf (argument));
        else if (argument == "--state")
            options.stateFile = fileFromArgument (cursor.valueOf (argument));
        else if (argument == "--preset")
        {
            if (options.loadsPreset())
                throw RenderError (argument + " can be given only once");
            // Kept as text and not turned into a File, since it may be a preset's name as well as
            // a path.
            options.preset = cursor.valueOf (argument);
            if (options.preset.isEmpty())
                throw RenderError (argument + " needs a preset's name or file (see --list-presets)");
        }
        else if (argument == "--save-preset")
            options.presetToSave = onlyFileFor (argument, options.presetToSave, cursor.valueOf (argument));
        else if (argument == "--tuning")
            options.scaleFile = onlyFileFor (argument, options.scaleFile, cursor.valueOf (argument));
        else if (argument == "--keyboard-map")
            options.keyboardMapFile = onlyFileFor (argument, options.keyboardMapFile, cursor.valueOf (argument));
        else if (argument.startsWith ("-"))
            throw RenderError ("unknown option " + argument + " (see --help)");
        else
            files.add (argument);
    }

    // Saving a preset alone renders nothing.
    if (files.isEmpty() && options.savesPreset())
        return options;
    // Reached with no file names only when no preset is to be saved either, so there would be
    // nothing to do.
    if (files.isEmpty())
        throw RenderError ("no output file given (see --help)");
    // Two names at most: an input and an output.
    if (files.size() > 2)
        throw RenderError ("too many file names: expected [input.mid] output.wav");

    // The output is the last name, whether or not an input precedes it: in "song.mid song.wav" the
    // second is written and the first is read. With a single name midiFile stays unset.
    options.outputFile = fileFromArgument (files[files.size() - 1]);
    if (files.size() == 2)
        options.midiFile = fileFromArgument (files[0]);

    // "borstenspiel-render song.mid" would otherwise overwrite the song with the demo.
    if (looksLikeMidiFile (options.outputFile))
        throw RenderError ("no output file given: " + files[files.size() - 1] + " is a MIDI file, not a WAV file");
    // Folders are not created. Checking here reports a mistyped path before any rendering time is
    // spent.
    if (! options.outputFile.getParentDirectory().isDirectory())
        throw RenderError ("cannot write " + options.outputFile.getFullPathName() + ": there is no folder " +
                           options.outputFile.getParentDirectory().getFullPathName());
    // An existing file passes this check; only a folder of that name is refused.
    if (options.outputFile.isDirectory())
        throw RenderError ("the output " + options.outputFile.getFullPathName() + " is a folder, not a file");

    return options;
}

juce::String RenderOptions::usage()
{
    // Limits and defaults are inserted from the same constants the parser checks against, so
    // changing one updates the help as well. The casts to int print rates and times without a
    // decimal point; a constant with a fraction would be shown cut off.
    juce::String text;
    text << "Usage: borstenspiel-render [options] [input.mid] output.wav\n"
         << "       borstenspiel-render [options] --save-preset FILE.bspreset\n"
         << "       borstenspiel-render --list-presets\n"
         << "\n"
         << "Plays a standard MIDI file, all tracks merged, or without one a demo phrase of grunts, oinks\n"
         << "and squeals, through the Borstenspiel instrument and writes a stereo WAV file with 24-bit\n"
         << "samples. The file appears only once it is complete.\n"
         << "\n"
         << "Options:\n"
         << "  --rate HZ                sample rate, " << (int) lowestSampleRate << " to " << (int) highestSampleRate
         << " (default " << (int) defaultSampleRate << ")\n"
         << "  --block N                samples per processed block, 1 to " << largestBlockSize << " (default "
         << defaultBlockSize << ")\n"
         << "  --tail SECONDS           time rendered after the last MIDI event, 0 to " << (int) longestTailSeconds
         << " (default " << (int) defaultTailSeconds << ")\n"
         << "  --state FILE             load a saved state first, e.g. one the standalone program saved\n"
         << "  --preset NAME|FILE       load a preset after the state, before the settings and tuning files:\n"
         << "                           a factory or user preset by name, or a preset file (.bspreset)\n"
         << "  --list-presets           list the names --preset takes, one a line, and stop\n"
         << "  --save-preset FILE       write the settings it would render with as a preset file, named after\n"
         << "                           the file; without an output file nothing is rendered\n"
         << "  --tuning FILE.scl        play a Scala scale, in place of the state's scale; without a keyboard\n"
         << "                           map, key 60 plays its 1/1 at 261.63 Hz and each key steps one degree\n"
         << "  --keyboard-map FILE.kbm  map the keys with a Scala keyboard map, in place of the state's map;\n"
         << "                           given alone, it maps the state's scale (12-tone equal without one)\n"
         << "  --set ID=VALUE           set a parameter after the state; repeatable. VALUE is a number in the\n"
         << "                           parameter's own units, or a text as the instrument shows it:\n"
         << "                           --set gain=-6  --set \"gain=-6 dB\"  --set release=250ms\n"
         << "                           --set call=Oink  --set \"source=Echte Schweine\"\n"
         << "  --help                   show the usage, the options and the parameters\n"
         << "\n"
         << "Examples:\n"
         << "  borstenspiel-render demo.wav\n"
         << "  borstenspiel-render --set call=Oink --set gain=-6 song.mid song.wav\n"
         << "  borstenspiel-render --rate 96000 --tail 5 --state pigs.state song.mid song.wav\n"
         << "  borstenspiel-render --tuning just.scl --keyboard-map just.kbm song.mid song.wav\n"
         << "  borstenspiel-render --preset \"Alter Eber\" --set stall=0.5 --save-preset \"Eber im Stall.bspreset\"\n"
         << "\n"
         << "Exit status: 0 when the files are written or the usage or the presets shown; 1 on any error\n"
         << "or when stopped with Ctrl-C, with the reason on stderr and no file left behind.\n";
    return text;
}
} // namespace borstenspiel
