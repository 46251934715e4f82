// Stand-ins of the voicemail library for what is not built yet: none at
// present.
