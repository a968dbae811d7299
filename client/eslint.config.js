import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

const FEATURES = ['production', 'clients', 'files', 'notes', 'walls', 'settings'];
const SHARED = ['ui', 'host', 'richtext'];

export default tseslint.config(
  { ignores: ['dist'] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ['**/*.{ts,tsx}'],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      // Floating panels pass callback refs (refs.setFloating) during render, which this rule misreads.
      'react-hooks/refs': 'off',
    },
  },
  // Feature folders reach shared code and each other only through an index.ts: the entry points
  // below, plus core's areas (core has no single entry). ui/charts is an entry of its own so that
  // only the screens that draw charts load the charting library.
  ...FEATURES.map((feature) => ({
    files: [`src/${feature}/**/*.{ts,tsx}`],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: `^(\\.\\./)+(${[...SHARED, ...FEATURES.filter((f) => f !== feature)].join('|')})/(?!charts$).+`,
              message: 'Import other features and shared code through their index.ts.',
            },
          ],
        },
      ],
    },
  })),
);
