// Every test run sees the same zone and locale, whatever the machine's: dates are shown in the
// user's zone and money in Australian English, so results must not depend on where tests run.
process.env.TZ = 'Australia/Sydney';
process.env.LANG = 'en_AU.UTF-8';
