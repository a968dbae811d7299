import { useState } from 'react';

/** Local state that starts from `source` and is reset whenever `source` changes. */
export function useSynced<T>(source: T) {
  const [value, setValue] = useState(source);
  const [seen, setSeen] = useState(source);
  if (!Object.is(seen, source)) {
    setSeen(source);
    setValue(source);
  }
  return [value, setValue] as const;
}
